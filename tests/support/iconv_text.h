// Text converted by the C library's iconv, for checking the receipt's code
// pages against an encoder other than its own.
#pragma once

#include <iconv.h>

#include <string>

inline std::string Iconv(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(no " + std::string(from) + " to " + to + " in iconv)";
  std::string out(text.size() * 4 + 1, '\0');
  char* in = const_cast<char*>(text.data());
  char* o = out.data();
  size_t inLeft = text.size(), outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}
