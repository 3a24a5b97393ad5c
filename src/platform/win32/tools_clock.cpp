// Local calendar times of any moment, for a device clock that runs apart
// from the machine's.
#include "platform/platform_tools.h"

#include <ctime>

namespace plat {

CalendarTime LocalTimeOf(std::int64_t seconds) {
  const __time64_t t = seconds;
  std::tm tm{};
  if (_localtime64_s(&tm, &t) != 0) return {1970, 1, 1, 0, 0, 0, 0};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

bool SecondsOfLocal(const CalendarTime& c, std::int64_t* seconds) {
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  tm.tm_isdst = -1;
  const __time64_t t = _mktime64(&tm);
  if (t == -1) return false;
  *seconds = t;
  return true;
}

}  // namespace plat
