// The UTC calendar by arithmetic alone: the C library's timegm and gmtime_r
// take a lock that every thread of a process shares, and Windows has neither.
#pragma once

#include <cstdint>
#include <string>

// Seconds since 1970 of a UTC calendar day and time (the proleptic Gregorian calendar).
std::int64_t UtcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// "AAAAMMDDHHMMSS" of seconds since 1970, in UTC.
std::string UtcStamp(std::int64_t seconds);
