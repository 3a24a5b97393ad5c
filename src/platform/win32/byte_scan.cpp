// Scans of long texts, eight bytes at a time: msvcrt's memchr and strlen go
// a byte at a time, which costs milliseconds on a reply of megabytes.
#include "platform/platform.h"

#include <cstdint>
#include <cstring>

namespace plat {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The high bit of each zero byte of w is set (and perhaps of others, but
// only where a zero byte is): nonzero exactly when w has a zero byte.
constexpr std::uint64_t ZeroBytes(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// The eight bytes at p, each compared with the pattern: zero where they match.
std::uint64_t Differences(const char* p, std::uint64_t pattern) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w ^ pattern;
}

}  // namespace

const char* FindByte(const char* p, std::size_t n, char c) {
  const char* const end = p + n;
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  // Four words at a time, then one, up to the word that holds c; never a
  // byte past the end.
  for (; end - p >= 32; p += 32)
    if (ZeroBytes(Differences(p, pattern)) | ZeroBytes(Differences(p + 8, pattern)) |
        ZeroBytes(Differences(p + 16, pattern)) | ZeroBytes(Differences(p + 24, pattern)))
      break;
  for (; end - p >= 8; p += 8)
    if (ZeroBytes(Differences(p, pattern))) break;
  for (; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

std::size_t TextLength(const char* p, std::size_t n) {
  const char* nul = FindByte(p, n, '\0');
  return nul ? static_cast<std::size_t>(nul - p) : n;
}

}  // namespace plat
