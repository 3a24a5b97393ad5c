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

// False with the reason where the data do not fit a code.
bool QrModules(const std::string& data, Modules* out, std::string* error);
// One row of modules, quiet zones not included.
bool BarcodeModules(const std::string& digits, Modules* out, std::string* error);
