// tavsat-hub: serves the SAT device to the shop's tills over HTTP until
// SIGINT or SIGTERM (Ctrl+C in a console).
#include <cstdio>

#include "hub/hub_http.h"

int main(int argc, char** argv) {
  HubSettings settings;
  if (const std::optional<int> status = ReadSettings(argc, argv, &settings)) return *status;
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
    std::fprintf(stderr, "tavsat-hub: no activation code (TAVSAT_CODE, or activation_code in --config): every call "
                         "that needs one gets the device's xx001; the status page says so too\n");
  return ServeHttp(hub, settings);
}
