// tavsat-hub: serves the SAT device to the shop's tills over HTTP until
// SIGINT or SIGTERM (Ctrl+C in a console).
#include <cstdio>

#include "hub/hub_http.h"
#include "tavsat.h"

int main(int argc, char** argv) {
  HubSettings settings;
  std::string error;
  switch (ReadSettings(argc, argv, &settings, &error)) {
    case SettingsRead::kHelp: HubHelp(stdout); return 0;
    case SettingsRead::kVersion: std::printf("tavsat-hub %s\n", TAVSAT_VERSION_TEXT); return 0;
    case SettingsRead::kUsage:
      std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
      HubHelp(stderr);
      return 64;
    case SettingsRead::kRun: break;
  }
  if (!IsLoopback(settings.listen) && settings.tokenFile.empty()) {
    std::fprintf(stderr, "tavsat-hub: listening on %s reaches beyond this machine: give each till a token "
                         "(--token-file), or listen on 127.0.0.1\n", settings.listen.c_str());
    return 64;
  }
  Hub hub(settings);
  if (!hub.Open(&error)) {
    std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
    return 1;
  }
  return ServeHttp(hub, settings);
}
