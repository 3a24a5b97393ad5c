// HTTP's names (headers, hosts, schemes, codings) compare without case, in
// ASCII alone: the C library's tolower would follow the locale.
#pragma once

#include <string>
#include <string_view>

namespace tplat {

inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

}  // namespace tplat
