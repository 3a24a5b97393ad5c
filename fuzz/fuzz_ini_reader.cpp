// The INI reader over any file, section and key; values into small fields.
#include <cstdio>
#include <string>

#include "zyt_utils/zyt_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // The input is "section\nkey\nfile contents".
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::size_t a = in.find('\n'), b = a == std::string::npos ? a : in.find('\n', a + 1);
  if (b == std::string::npos) return 0;
  FILE* f = std::fopen("fuzz.ini", "wb");
  std::fwrite(in.data() + b + 1, 1, in.size() - b - 1, f);
  std::fclose(f);
  char small[4], big[128];
  ZYT_GetIniFileValue("fuzz.ini", in.substr(0, a).c_str(), in.substr(a + 1, b - a - 1).c_str(), small);
  ZYT_GetIniFileValue("fuzz.ini", in.substr(0, a).c_str(), in.substr(a + 1, b - a - 1).c_str(), big);
  return 0;
}
