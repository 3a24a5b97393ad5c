// Local calendar times of any moment, for a device clock that runs apart
// from the machine's.
#include "tools/platform/calendar_tm.h"
#include "tools/platform/platform_tools.h"

#include <ctime>

// A device clock past January 2038: 32-bit builds are made with _TIME_BITS=64.
static_assert(sizeof(std::time_t) >= 8, "a 64-bit time_t is needed for dates past 2038");

namespace tplat {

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

}  // namespace tplat
