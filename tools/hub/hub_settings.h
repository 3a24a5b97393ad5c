// What the hub is told at start: a JSON file (--config), overridden by the
// options, with the activation code also from TAVSAT_CODE.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct HubSettings {
  std::string activationCode;  // never printed, never logged
  std::string listen = "127.0.0.1";
  int port = 5000;
  std::string tokenFile;
  bool allowAdmin = false;
  std::string stateDir = "/var/lib/tavsat-hub";
  std::size_t queueLimit = 64;
  std::string certificate, privateKey;  // both given: HTTPS
  std::size_t bodyLimit = 8u << 20;     // a sale of 1500 KB, form-encoded, fits
  std::vector<std::string> allowOrigins;  // web pages that may call: scheme://host[:port]
  std::vector<std::string> allowHosts;    // Host names served beside this machine's own
};

enum class SettingsRead { kRun, kHelp, kVersion, kUsage };
// Reads the options (and the file that --config names); kUsage with the reason.
SettingsRead ReadSettings(int argc, char** argv, HubSettings* s, std::string* error);
void HubHelp(std::FILE* out);
// 127.0.0.1, ::1 and localhost: the addresses that need no token.
bool IsLoopback(const std::string& address);
