// SAT.ini for the checks: its entries, and values as the library reads them.
#pragma once

#include <string>
#include <vector>

struct IniEntry {
  std::string section, key, value;  // a section's own line has no key
  int line = 0;
};
// The sections and keys the library reads, with the template's values.
std::vector<IniEntry> KnownKeys();
// A value of SAT.ini in the working folder, read as the library reads it.
std::string IniValue(const char* section, const char* key, bool* present = nullptr);
