// Monotonic and calendar clocks, and sleeping.
#include "platform/platform.h"

#include <cerrno>
#include <ctime>

// Dates past January 2038: 32-bit builds are made with _TIME_BITS=64.
static_assert(sizeof(std::time_t) >= 8, "a 64-bit time_t is needed for dates past 2038");

namespace plat {
namespace {
CalendarTime FromTimespec(const timespec& ts, bool utc) {
  std::tm tm{};
  if (utc) gmtime_r(&ts.tv_sec, &tm); else localtime_r(&ts.tv_sec, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}
timespec RealNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}
}  // namespace

std::int64_t MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

std::int64_t WallClockMicros() {
  const timespec ts = RealNow();
  return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

CalendarTime UtcNow() { return FromTimespec(RealNow(), true); }
CalendarTime LocalNow() { return FromTimespec(RealNow(), false); }

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// nanosleep is already as fine as the kernel's high-resolution timers.
void PauseMs(int ms) { SleepMs(ms); }

}  // namespace plat
