// The clock of every time limit on the serial link: seconds and
// microseconds from an origin fixed at the first reading.
#include "api/tavsat_api.h"

#include <algorithm>

namespace {
std::int64_t g_origin = -1;
}

std::int32_t clock_gettimeMine(int, ClockReading* reading) {
  const std::int64_t now = plat::MonotonicMicros();
  if (g_origin < 0) g_origin = now;
  const std::int64_t t = now - g_origin;
  reading->sec = static_cast<std::int32_t>(t / 1000000);
  reading->usec = static_cast<std::int32_t>(t % 1000000);
  return 0;
}

std::int64_t ElapsedMs(const ClockReading& from, const ClockReading& to) {
  return std::int64_t{to.sec - from.sec} * 1000 + (to.usec - from.usec) / 1000;
}

int WaitLeft(std::int64_t limitMs, std::int64_t elapsedMs) {
  constexpr std::int64_t kLongestWaitMs = 1000;
  return static_cast<int>(std::min(std::max<std::int64_t>(limitMs - elapsedMs, 0) + 1, kLongestWaitMs));
}

std::int64_t MsSince(const ClockReading& from) {
  ClockReading now{};
  clock_gettimeMine(0, &now);
  return ElapsedMs(from, now);
}
