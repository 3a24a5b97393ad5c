// Local calendar times of any moment, for a device clock that runs apart
// from the machine's.
#include "platform/calendar_tm.h"
#include "platform/platform_tools.h"

namespace plat {

CalendarTime LocalTimeOf(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return CalendarOf(tm);
}

bool SecondsOfLocal(const CalendarTime& c, std::int64_t* seconds) {
  std::tm tm = TmOf(c);
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  *seconds = t;
  return true;
}

}  // namespace plat
