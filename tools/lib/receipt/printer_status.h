// A receipt printer's answers to the real-time status requests DLE EOT 1
// (printer), 2 (offline cause) and 4 (paper roll), each one byte.
#pragma once

#include <string>

inline constexpr unsigned char kStatusRequests[] = {1, 2, 4};

// Whether the byte is an answer to DLE EOT at all: bits 1 and 4 set, 0 and 7 clear.
bool IsStatusByte(unsigned char b);
// What keeps the printer from printing, for a person ("paper out", "cover
// open", "offline"), from the answers to 1, 2 and 4; empty when nothing does.
std::string PrinterFault(unsigned char printer, unsigned char offline, unsigned char paper);
