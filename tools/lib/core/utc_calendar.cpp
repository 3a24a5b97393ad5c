/*
 * Converts between UTC calendar fields and seconds since 1970-01-01 by whole-day arithmetic, with
 * no use of the system's time zone.
 */
#include "lib/core/utc_calendar.h"

#include <cstdio>

namespace {

constexpr std::int64_t kDay = 86400;

// Days since 1970-01-01 of a civil date, and back.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

}  // namespace

std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, month, day) * kDay + hour * 3600 + minute * 60 + second;
}

std::string UtcStamp(std::int64_t seconds) {
  std::int64_t days = seconds / kDay, rest = seconds % kDay;
  // Division rounds toward zero, so times before 1970 need a day borrowed: -1 becomes day -1 with
  // 86399 seconds, 19691231235959.
  if (rest < 0) rest += kDay, --days;
  int y = 0, m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  char out[80];
  std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", y, m, d, static_cast<int>(rest / 3600),
                static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60));
  return out;
}
