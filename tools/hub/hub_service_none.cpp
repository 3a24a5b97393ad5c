// Linux has no Service Control Manager: the package's systemd unit runs the hub.
#include <cstdio>
#include <cstring>

#include "hub/hub_service.h"

std::optional<int> ServiceCommand(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  for (const char* windowsOnly : {"--install-service", "--uninstall-service", "--service"})
    if (std::strcmp(argv[1], windowsOnly) == 0) {
      std::fprintf(stderr, "tavsat-hub: %s is for Windows; on Linux systemd runs the hub (tavsat-hub.service)\n",
                   windowsOnly);
      return 64;
    }
  return std::nullopt;
}
