#include <netdb.h>
#include <unistd.h>

#include <cstring>

#include "tools/platform/platform_tools.h"

namespace tplat {

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}
}  // namespace

std::vector<std::string> MachineHostNames() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return {};
  std::vector<std::string> out = {Lower(name)};
  // The full name, as the system's resolver gives it for the host name.
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) == 0) {
    if (found->ai_canonname != nullptr && std::strcmp(found->ai_canonname, name) != 0)
      out.push_back(Lower(found->ai_canonname));
    freeaddrinfo(found);
  }
  return out;
}

}  // namespace tplat
