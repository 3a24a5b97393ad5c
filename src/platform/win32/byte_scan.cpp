// Scans of long texts sixteen bytes at a time (SSE2, which every processor
// that runs a supported Windows has; a machine word at a time without it):
// msvcrt's memchr and strlen go a byte at a time, which costs milliseconds on
// a reply of megabytes.
#include "platform/platform.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace plat {
namespace {

// Asked once: the 32-bit build may meet a processor older than SSE2.
bool HasSse2() {
  static const bool has = __builtin_cpu_supports("sse2");
  return has;
}

// Sixteen bytes at a time up to the block that holds c: c's place, or where
// fewer than sixteen bytes are left.
__attribute__((target("sse2"))) const char* ScanBlocks(const char* p, const char* end, char c, bool* found) {
  const __m128i pattern = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), pattern));
    if (hits != 0) {
      *found = true;
      return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
  }
  return p;
}

// The native word: a 64-bit word on a 32-bit build is two halves at every step.
using Word = std::uintptr_t;
constexpr Word kOnes = ~Word{0} / 0xFF;  // 0x0101...
constexpr Word kHighs = kOnes * 0x80;    // 0x8080...

// The high bit of each zero byte of w is set (and perhaps of others, but
// only where a zero byte is): nonzero exactly when w has a zero byte.
constexpr Word ZeroBytes(Word w) { return (w - kOnes) & ~w & kHighs; }

// A word at a time up to the word that holds c, or where less than a word is left.
const char* ScanWords(const char* p, const char* end, char c) {
  const Word pattern = kOnes * static_cast<unsigned char>(c);
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(Word)); p += sizeof(Word)) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    if (ZeroBytes(w ^ pattern)) break;
  }
  return p;
}

}  // namespace

const char* FindByte(const char* p, std::size_t n, char c) {
  const char* const end = p + n;
  bool found = false;
  if (HasSse2()) p = ScanBlocks(p, end, c, &found);
  if (found) return p;
  for (p = ScanWords(p, end, c); p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

std::size_t TextLength(const char* p, std::size_t n) {
  const char* nul = FindByte(p, n, '\0');
  return nul ? static_cast<std::size_t>(nul - p) : n;
}

}  // namespace plat
