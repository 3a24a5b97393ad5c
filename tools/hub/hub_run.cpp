#include "hub/hub_run.h"

#include <cstdio>

#include "hub/hub_http.h"
#include "hub/startup_file.h"
#include "tavsat.h"

int ServeHttp(Hub& hub, const HubSettings& settings) {
  std::string error;
  // The files the server reads itself are refused as the hub's own are.
  if (!settings.certificate.empty() && tplat::ServerTakesCertificates() &&
      (!CheckStartupFile(settings.certificate, &error) || !CheckStartupFile(settings.privateKey, &error))) {
    std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
    return 1;
  }
  tplat::HttpService service{settings.listen, settings.port, settings.bodyLimit, settings.certificate, settings.privateKey,
                             [&hub](const HubRequest& r) { return Answer(hub, r); }, Refusal,
                             [&hub](const std::string& url) {
                               hub.Listening(url);
                               std::printf("tavsat-hub %s listening on %s\n", TAVSAT_VERSION_TEXT, url.c_str());
                               std::fflush(stdout);
                             }};
  const int status = tplat::ServeHttp(service, &error);
  if (status != 0) std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
  return status;
}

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
