// Bytes as upper-case hexadecimal text, in a process-wide buffer.
#include <cstdio>
#include <cstring>

#include "zyt_utils/zyt_utils.h"

// Writes each byte as two digits, 10 and 255 as "0AFF", into one buffer that is cleared and shared
// by all calls.
char gl_usHex[4096];

const char* ShowHex(const void* bytes, std::int32_t count) {
  std::memset(gl_usHex, 0, sizeof gl_usHex);
  const auto* b = static_cast<const unsigned char*>(bytes);
  std::size_t n = 0;
  // The last pair may start at 4086, which leaves room for the terminator; null bytes or a count
  // below 1 give an empty text.
  for (std::int32_t i = 0; b != nullptr && i < count && n <= 4086; ++i, n += 2)
    std::snprintf(gl_usHex + n, sizeof gl_usHex - n, "%02X", b[i]);
  return gl_usHex;
}
