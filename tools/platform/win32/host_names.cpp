/*
 * Collects the machine's DNS host name and its fully qualified name in ASCII lower case, skipping
 * one that cannot be read.
 */
#include <windows.h>

#include "tools/platform/platform_tools.h"

namespace tplat {

std::vector<std::string> MachineHostNames() {
  std::vector<std::string> out;
  for (const COMPUTER_NAME_FORMAT format : {ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
    char name[256] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameExA(format, name, &size) || size == 0) continue;
    std::string lower(name, size);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Without a domain both formats can give the same name; it is then listed once.
    if (out.empty() || out.front() != lower) out.push_back(lower);
  }
  return out;
}

}  // namespace tplat
