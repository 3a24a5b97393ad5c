// A FILETIME (100-nanosecond ticks from 1601-01-01 UTC) as ticks from
// 1970-01-01 UTC, for the clock and for files' times alike.
#pragma once

#include <windows.h>

#include <cstdint>

namespace plat {

inline std::int64_t UnixTicksOf(const FILETIME& ft) {
  constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;
  return (static_cast<std::int64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - kUnixEpochTicks;
}

}  // namespace plat
