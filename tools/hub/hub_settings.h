// What the hub is told at start: a JSON file (--config), overridden by the
// options, with the activation code also from TAVSAT_CODE.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/sat_library.h"
#include "hub/receipt_printer.h"

struct HubSettings {
  std::string activationCode;  // never printed, never logged
  std::string listen = "127.0.0.1";
  int port = 5000;
  std::string tokenFile;
  bool allowAdmin = false;
  std::string stateDir = "/var/lib/tavsat-hub";
  std::string archiveDir;      // the replies of sales and cancellations; empty: STATE/cupons
  LibraryChoice library;       // another SAT library than this project's own
  HubPrintSettings print;      // each sale's and cancellation's receipt printed
  std::string vault;           // a PostgreSQL connection string: every coupon sent on to tavsat-vault
  std::size_t queueLimit = 64;
  std::string certificate, privateKey;  // both given: HTTPS
  std::size_t bodyLimit = 8u << 20;     // a sale of 1500 KB, form-encoded, fits
  std::vector<std::string> allowOrigins;  // web pages that may call: scheme://host[:port]
  std::vector<std::string> allowHosts;    // Host names served beside this machine's own
};

// Reads the options (and the file that --config names); nothing when the hub
// goes on, else its exit status after the help, the version or a usage error.
std::optional<int> ReadSettings(int argc, char** argv, HubSettings* s);
// The archive folder: --archive, else STATE/cupons.
std::string ArchiveFolder(const HubSettings& s);
// 127.0.0.1, ::1 and localhost: the addresses that need no token.
bool IsLoopback(const std::string& address);
