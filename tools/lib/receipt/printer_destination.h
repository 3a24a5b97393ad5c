// Where a receipt is printed: a network printer's raw port, a device file,
// a CUPS queue or a Windows printer, as the --printer option names them.
#pragma once

#include <string>

enum class PrinterKind { kTcp, kDevice, kCups, kWindows };

struct PrinterDestination {
  PrinterKind kind = PrinterKind::kDevice;
  std::string name;  // the host, the path, the queue or the printer's name
  int port = 9100;   // tcp only
};

inline constexpr int kRawPrinterPort = 9100;

// "tcp://HOST[:PORT]" (IPv6 as [ADDRESS]), "cups:QUEUE", "windows:NAME",
// anything else a device path; false with the reason.
bool ReadPrinterDestination(const std::string& text, PrinterDestination* out, std::string* error);
