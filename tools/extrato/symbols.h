// The modules of the receipt's codes: the QR code (error level M) and the
// Code 128 barcode of the key (code set C), for the formats that draw them.
#pragma once

#include <string>
#include <vector>

struct Modules {
  int width = 0, height = 0;
  std::vector<unsigned char> dark;  // row by row, 1 for a dark module
  bool at(int x, int y) const { return dark[static_cast<size_t>(y) * width + x] != 0; }
};

// Whether this build draws codes at all.
bool CodesAvailable();
// False with the reason where this build draws no codes, or the data does
// not fit one.
bool QrModules(const std::string& data, Modules* out, std::string* error);
// One row of modules, quiet zones not included.
bool BarcodeModules(const std::string& digits, Modules* out, std::string* error);
