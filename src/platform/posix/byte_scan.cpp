// Scans of long texts: the C library's own are fast here.
#include "platform/platform.h"

#include <cstring>

namespace plat {

const char* FindByte(const char* p, std::size_t n, char c) { return static_cast<const char*>(std::memchr(p, c, n)); }

std::size_t TextLength(const char* p, std::size_t n) { return strnlen(p, n); }

}  // namespace plat
