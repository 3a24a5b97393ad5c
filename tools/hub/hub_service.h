// The hub as a Windows service: `--install-service [options]` registers it
// with the Service Control Manager (started with the system, restarted on
// failure, its state folder under ProgramData, the activation code in a file
// there that only the service's account and administrators may read),
// `--uninstall-service` removes it, and `--service` is how the manager runs
// it. On Linux systemd runs the hub as it is (tavsat-hub.service).
#pragma once

#include <optional>

// The exit status when argv[1] is one of those three; nothing otherwise.
std::optional<int> ServiceCommand(int argc, char** argv);
