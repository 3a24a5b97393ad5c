// How a value is found in the text of an INI file: the section by its first
// bracketed name anywhere in the text, the key as a plain substring up to the
// next "[", the value up to the line's end with blanks and "=" left out. The
// library's reader and the tools that read SAT.ini beside it share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class IniLookup { kFound, kNoSection, kNoKey };

inline IniLookup LookUpIniValue(std::string_view text, std::string_view section, std::string_view key,
                                std::string* value) {
  const std::string header = "[" + std::string(section) + "]";
  const std::size_t at = text.find(header);
  if (at == std::string_view::npos) return IniLookup::kNoSection;
  const std::string_view rest = text.substr(at + header.size());
  const std::size_t stop = std::min(rest.find('['), rest.size());
  const std::size_t found = rest.find(key);
  if (found >= stop) return IniLookup::kNoKey;
  value->clear();
  for (char c : rest.substr(found + key.size())) {
    if (c == '\0' || c == '\n' || c == '\r') break;
    if (c != ' ' && c != '=') value->push_back(c);
  }
  return IniLookup::kFound;
}

// The library's own reader of an INI file's value, as its calls see it.
std::int32_t ZYT_GetIniFileValue(const char* pIniFileName, const char* pSession, const char* pItem,
                                 char* pRetValue, std::size_t retSize);
template <std::size_t N>
std::int32_t ZYT_GetIniFileValue(const char* file, const char* section, const char* item, char (&out)[N]) {
  return ZYT_GetIniFileValue(file, section, item, out, N);
}
