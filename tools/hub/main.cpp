// tavsat-hub: serves the SAT device to the shop's tills over HTTP until
// SIGINT or SIGTERM (Ctrl+C in a console).
#include <cstdio>

#include "hub/hub_http.h"

int main(int argc, char** argv) {
  HubSettings settings;
  if (const std::optional<int> status = ReadSettings(argc, argv, &settings)) return *status;
  Hub hub(settings);
  std::string error;
  if (!hub.Open(&error)) {
    std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
    return 1;
  }
  return ServeHttp(hub, settings);
}
