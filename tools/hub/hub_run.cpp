#include "hub/hub_run.h"

#include <cstdio>

#include "hub/hub_http.h"

int RunHub(const HubSettings& settings) {
  std::string error;
  // Loaded before any thread starts: the library's start code runs alone.
  if (!ChooseSatLibrary(settings.library, "tavsat-hub", &error)) {
    std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
    return 1;
  }
  Hub hub(settings);
  if (!hub.Open(&error)) {
    std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
    return 1;
  }
  // Said at once, where the service's log shows it: each call would get xx001.
  if (settings.activationCode.empty())
    std::fprintf(stderr, "tavsat-hub: no activation code (TAVSAT_CODE, --code-file, or activation_code in --config): "
                         "every call that needs one gets the device's xx001; the status page says so too\n");
  return ServeHttp(hub, settings);
}
