// The three process-wide 10 MiB buffers, and clearing bounded by what was
// written: a small call must not cost tens of megabytes of memory traffic.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "api/tavsat_api.h"

char gl_sSatPkt[GL_DEF_MAX_SAT_PKT_SIZE];
// One byte past the largest frame that reception writes: a whole-buffer
// frame still ends in a NUL for the tracers.
unsigned char gl_usTmpSatPkt[GL_DEF_MAX_SAT_PKT_SIZE + 1];
char gl_TmpBuf[GL_DEF_MAX_SAT_PKT_SIZE];

namespace {
struct Tracked {
  const void* data;
  std::size_t dirty;
};
Tracked g_tracked[] = {{gl_sSatPkt, 0}, {gl_usTmpSatPkt, 0}};

Tracked* Find(const void* buf) {
  for (Tracked& t : g_tracked)
    if (t.data == buf) return &t;
  return nullptr;
}
}  // namespace

void ClearBuffer(void* buf, std::size_t size) {
  Tracked* t = Find(buf);
  const std::size_t n = t ? std::min(t->dirty, size) : size;
  std::memset(buf, 0, n);
  if (t && n == t->dirty) t->dirty = 0;
}

void ClearAfter(void* buf, std::size_t end, std::size_t size) {
  Tracked* t = Find(buf);
  const std::size_t stale = t ? std::min(t->dirty, size) : size;
  if (stale > end) std::memset(static_cast<char*>(buf) + end, 0, stale - end);
  if (t) t->dirty = std::min(end, size);
}

void NoteWritten(const void* buf, std::size_t end) {
  if (Tracked* t = Find(buf)) t->dirty = std::max(t->dirty, std::min(end, GL_DEF_MAX_SAT_PKT_SIZE));
}

void ReplaceText(char* buffer, const char* fmt, ...) {
  ClearBuffer(buffer, GL_DEF_MAX_SAT_PKT_SIZE);
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buffer, GL_DEF_MAX_SAT_PKT_SIZE, fmt, ap);
  va_end(ap);
  NoteWritten(buffer, static_cast<std::size_t>(n) + 1);
}
