// The device's clock: the machine's, moved by a fixed offset so that time
// rules can be met without waiting for them.
#include <cstdio>
#include <ctime>

#include "emulator/emulator.h"
#include "platform/calendar_tm.h"

namespace {
std::int64_t g_offsetSeconds = 0;

std::int64_t MachineSeconds() { return plat::WallClockMicros() / 1000000; }
}  // namespace

void SetClockOffset(std::int64_t seconds) { g_offsetSeconds = seconds; }

bool SetClock(const std::string& when) {
  plat::CalendarTime c{};
  char tail = 0;
  if (std::sscanf(when.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second,
                  &tail) != 6 ||
      c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour > 23 || c.minute > 59 || c.second > 59)
    return false;
  std::int64_t at = 0;
  if (!plat::SecondsOfLocal(c, &at)) return false;
  g_offsetSeconds = at - MachineSeconds();
  return true;
}

std::int64_t DeviceSeconds() { return MachineSeconds() + g_offsetSeconds; }

std::string Now(const char* fmt) {
  std::tm tm = plat::TmOf(plat::LocalTimeOf(DeviceSeconds()));
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

bool StampSeconds(const std::string& stamp, std::int64_t* seconds) {
  plat::CalendarTime c{};
  char tail = 0;
  return stamp.size() == 14 &&
         std::sscanf(stamp.c_str(), "%4d%2d%2d%2d%2d%2d%c", &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second,
                     &tail) == 6 &&
         plat::SecondsOfLocal(c, seconds);
}
