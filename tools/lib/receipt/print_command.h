// tavsat-extrato --printer: the rendered receipt sent to a printer, and kept
// in a file when the printer cannot take it, so that nothing is lost.
#pragma once

#include <string>
#include <string_view>

#include "tavsat_extrato.h"

struct PrintSettings {
  std::string destination;  // tcp://HOST[:PORT] or a device path
  int baud = 0;
  bool askStatus = false;
  std::string keepDir = ".";  // where a receipt that was not printed is kept
};

// What a kept receipt begins with (ESC @): given as the input, it is sent as it is.
bool IsRenderedReceipt(std::string_view input);
// Keeps a receipt the printer did not take, under a name of its own in dir
// (extrato-YYYYMMDD-HHMMSS[-N].escpos); its path, or empty when it could not
// be written.
std::string KeepReceipt(std::string_view bytes, const std::string& dir);
// Prints bytes; on failure says why and where the receipt is kept, and
// returns the printer's status (69, 74 or 75), else 0.
int PrintReceipt(std::string_view bytes, const PrintSettings& settings);
