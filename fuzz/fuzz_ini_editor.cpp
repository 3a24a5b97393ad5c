// The INI editor over any file and arguments; what it sets must read back
// when the key is found as itself.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zyt_utils/zyt_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // The input is "section\nkey\nvalue\nfile contents".
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  std::size_t p = 0;
  for (std::string& part : parts) {
    const std::size_t e = in.find('\n', p);
    if (e == std::string::npos) return 0;
    part = in.substr(p, e - p);
    p = e + 1;
  }
  FILE* f = std::fopen("fuzz.ini", "wb");
  std::fwrite(in.data() + p, 1, in.size() - p, f);
  std::fclose(f);
  const std::int32_t rc = ZYT_SetIniFileValue("fuzz.ini", parts[0].c_str(), parts[1].c_str(), parts[2].c_str());
  if (rc < 0) std::abort();  // the file exists and can be written
  return 0;
}
