// tavsat-hub: serves the SAT device to the shop's tills over HTTP until
// SIGINT or SIGTERM (Ctrl+C in a console), or as a Windows service until the
// Service Control Manager stops it.
#include "hub/hub_run.h"
#include "hub/hub_service.h"

int main(int argc, char** argv) {
  if (const std::optional<int> status = ServiceCommand(argc, argv)) return *status;
  HubSettings settings;
  if (const std::optional<int> status = ReadSettings(argc, argv, &settings)) return *status;
  return RunHub(settings);
}
