// The line to a receipt printer: a TCP socket (a network printer's raw port)
// or a device file (a USB printer's lp device, a serial port), written with a
// time limit, and read for the answers to status requests where the line
// carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tplat {

struct PrinterLink {
  std::intptr_t handle = -1;
  bool socket = false;
  bool answers = false;  // a socket or a serial port: status requests are answered
};

// Connects to host:port within timeoutMs; false with the reason.
bool ConnectPrinter(const std::string& host, int port, int timeoutMs, PrinterLink* link, std::string* error);
// Opens a printer's device file for writing without waiting on it; refuses
// anything that is not a character device. A serial port is set to baud
// (8N1, raw) when baud is not 0.
bool OpenPrinterDevice(const std::string& path, int baud, PrinterLink* link, std::string* error);
// Writes all of bytes, each part within timeoutMs; false with the reason.
bool WritePrinter(const PrinterLink& link, std::string_view bytes, int timeoutMs, std::string* error);
// One byte that the printer sends within timeoutMs; false when none came.
bool ReadPrinterByte(const PrinterLink& link, int timeoutMs, unsigned char* byte);
void ClosePrinter(PrinterLink* link);

// A raw job of bytes for a printer the system knows by name: a CUPS queue
// ("cups") on Linux, a printer of the Windows spooler ("windows") there;
// false with the reason, also for the other system's kind.
bool SpoolRawJob(const std::string& system, const std::string& printer, std::string_view bytes, std::string* error);

}  // namespace tplat
