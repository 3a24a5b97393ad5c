// Monotonic and calendar clocks, and sleeping.
#include "platform/platform.h"
#include "platform/win32/file_time.h"

#include <windows.h>

#include <ctime>
#include <mutex>

namespace plat {
namespace {

constexpr DWORD kHighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

std::int64_t FileTimeTicks() {
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  return UnixTicksOf(ft);
}

std::int64_t CounterFrequency() {
  LARGE_INTEGER f{};
  return QueryPerformanceFrequency(&f) ? f.QuadPart : 0;
}

}  // namespace

std::int64_t MonotonicMicros() {
  static const std::int64_t freq = CounterFrequency();
  LARGE_INTEGER c{};
  if (freq <= 0 || !QueryPerformanceCounter(&c)) return FileTimeTicks() / 10;
  return c.QuadPart / freq * 1000000 + c.QuadPart % freq * 1000000 / freq;
}

std::int64_t WallClockMicros() { return FileTimeTicks() / 10; }

CalendarTime UtcNow() {
  SYSTEMTIME s{};
  GetSystemTime(&s);
  return {s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wMilliseconds};
}

// The C library's local time, as the archive and the protocol log name it.
// Its breakdown is kept for the second it was made for: each frame's line
// asks for it.
CalendarTime LocalNow() {
  const std::int64_t ticks = FileTimeTicks();
  const __time64_t seconds = ticks / 10000000;
  static std::mutex mu;
  static __time64_t keptSecond = -1;
  static std::tm kept{};
  std::tm tm{};
  {
    const std::lock_guard<std::mutex> lock(mu);
    if (seconds != keptSecond) {
      if (_localtime64_s(&kept, &seconds) != 0) {
        keptSecond = -1;
        return UtcNow();
      }
      keptSecond = seconds;
    }
    tm = kept;
  }
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
          static_cast<int>(ticks / 10000 % 1000)};
}

void SleepMs(int ms) { Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms)); }

// Sleep() ends on the system timer's ticks, 15.6 ms apart unless some
// program raised the resolution; a high-resolution waitable timer does not
// (Windows 10 1803 and later), and the counter makes sure of the rest.
void PauseMs(int ms) {
  const std::int64_t until = MonotonicMicros() + std::int64_t{ms} * 1000;
  static const HANDLE timer =
      CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_MODIFY_STATE | SYNCHRONIZE);
  LARGE_INTEGER due{};
  due.QuadPart = -std::int64_t{ms} * 10000;
  if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
    (void)WaitForSingleObject(timer, static_cast<DWORD>(ms) + 20);
  while (MonotonicMicros() < until) SwitchToThread();
}

}  // namespace plat
