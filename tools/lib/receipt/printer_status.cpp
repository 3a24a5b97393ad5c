/*
 * Screens raw status bytes by their fixed bits, then words the faults that their other bits
 * report.
 */
#include "lib/receipt/printer_status.h"

bool IsStatusByte(unsigned char b) { return (b & 0x93) == 0x12; }

std::string PrinterFault(unsigned char printer, unsigned char offline, unsigned char paper) {
  std::string faults;
  auto add = [&faults](bool on, const char* what) {
    if (on) faults += (faults.empty() ? "" : ", ") + std::string(what);
  };
  add((paper & 0x60) != 0 || (offline & 0x20) != 0, "paper out");
  add((offline & 0x04) != 0, "cover open");
  add((offline & 0x40) != 0, "in error");
  // Offline is named only when the other two answers gave no more exact cause, such as an open
  // cover.
  if (faults.empty()) add((printer & 0x08) != 0, "offline");
  return faults;
}
