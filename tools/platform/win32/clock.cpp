// Local calendar times of any moment, for a device clock that runs apart
// from the machine's.
#include "tools/platform/calendar_tm.h"
#include "tools/platform/platform_tools.h"

namespace tplat {

CalendarTime LocalTimeOf(std::int64_t seconds) {
  const __time64_t t = seconds;
  std::tm tm{};
  if (_localtime64_s(&tm, &t) != 0) return {1970, 1, 1, 0, 0, 0, 0};
  return CalendarOf(tm);
}

bool SecondsOfLocal(const CalendarTime& c, std::int64_t* seconds) {
  std::tm tm = TmOf(c);
  const __time64_t t = _mktime64(&tm);
  if (t == -1) return false;
  *seconds = t;
  return true;
}

}  // namespace tplat
