// The lines of a file the doctor reads (SAT.ini, the trace and protocol logs).
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

// The lines of text, each without its '\n'; a last line without one counts.
inline std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t from = 0; from < text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}
