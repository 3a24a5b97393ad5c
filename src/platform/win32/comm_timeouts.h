// How reads and writes on a port meet the waits that their callers give.
// The library's build returns as soon as bytes move; a build for measurement
// keeps the fixed limits of the original table instead.
#pragma once

#include <windows.h>

namespace plat {
bool TimeoutsAtConfiguration(HANDLE port);
void TimeoutsForget(HANDLE port);
// What has arrived, waiting at most waitMs for the first byte; false when
// the port failed.
bool ReadArrived(HANDLE port, void* buf, DWORD n, DWORD waitMs, DWORD* got);
// What the port takes within waitMs; false when the port failed.
bool WriteWithin(HANDLE port, const void* buf, DWORD n, DWORD waitMs, DWORD* put);
}  // namespace plat
