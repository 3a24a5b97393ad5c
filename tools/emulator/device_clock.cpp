// The device's clock: the machine's, moved by a fixed offset so that time
// rules can be met without waiting for them.
#include <cstdio>
#include <ctime>

#include "emulator/emulator.h"
#include "tools/platform/calendar_tm.h"

namespace {
std::int64_t g_offsetSeconds = 0;

std::int64_t MachineSeconds() { return tplat::WallClockMicros() / 1000000; }

// The moment of a local time written in form (six numbers, year first), with
// nothing after it and every field within its range.
bool LocalSeconds(const std::string& text, const char* form, std::int64_t* seconds) {
  tplat::CalendarTime c{};
  char tail = 0;
  return std::sscanf(text.c_str(), form, &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second, &tail) == 6 &&
         c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 && c.hour <= 23 && c.minute <= 59 &&
         c.second <= 59 && tplat::SecondsOfLocal(c, seconds);
}

constexpr char kLocalTimeForm[] = "%4d-%2d-%2d %2d:%2d:%2d%c";

std::string Formatted(std::int64_t seconds, const char* fmt) {
  std::tm tm = tplat::TmOf(tplat::LocalTimeOf(seconds));
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

}  // namespace

void SetClockOffset(std::int64_t seconds) { g_offsetSeconds = seconds; }

bool SetClock(const std::string& when) {
  std::int64_t at = 0;
  if (!LocalSeconds(when, kLocalTimeForm, &at)) return false;
  g_offsetSeconds = at - MachineSeconds();
  return true;
}

bool StampOfLocal(const std::string& when, std::string* stamp) {
  std::int64_t at = 0;
  if (!LocalSeconds(when, kLocalTimeForm, &at)) return false;
  *stamp = Formatted(at, "%Y%m%d%H%M%S");
  return true;
}

std::int64_t DeviceSeconds() { return MachineSeconds() + g_offsetSeconds; }

std::string Now(const char* fmt) { return Formatted(DeviceSeconds(), fmt); }

bool StampSeconds(const std::string& stamp, std::int64_t* seconds) {
  return stamp.size() == 14 && LocalSeconds(stamp, "%4d%2d%2d%2d%2d%2d%c", seconds);
}
