// Activation codes travel to the device unchanged but never reach a log in
// clear: the command builder records where they stand in the frame.
#include <algorithm>
#include <cstring>

#include "zyt_sat_utils/zyt_sat_utils.h"

namespace {
struct Span { std::size_t begin, end; };
constexpr int kMaxSpans = 4;
Span g_spans[kMaxSpans];
int g_count = 0;
}  // namespace

void SAT_SecretsClear() { g_count = 0; }

void SAT_SecretsAdd(std::size_t begin, std::size_t end) {
  if (g_count < kMaxSpans && end > begin) g_spans[g_count++] = {begin, end};
}


std::size_t SAT_SecretsEnd() {
  std::size_t end = 0;
  for (int i = 0; i < g_count; ++i) end = std::max(end, g_spans[i].end);
  return end;
}

void SAT_SecretsMask(char* window, std::size_t frameOffset, std::size_t len) {
  const std::size_t windowEnd = frameOffset + len;
  for (int i = 0; i < g_count; ++i) {
    const std::size_t b = std::max(g_spans[i].begin, frameOffset);
    const std::size_t e = std::min(g_spans[i].end, windowEnd);
    for (std::size_t k = b; k < e; ++k) window[k - frameOffset] = '*';
  }
}

const char* SAT_SecretsMaskedText(const char* frame, std::size_t len, char* scratch) {
  if (g_count == 0) return frame;
  std::memcpy(scratch, frame, len);
  scratch[len] = '\0';
  SAT_SecretsMask(scratch, 0, len);
  return scratch;
}
