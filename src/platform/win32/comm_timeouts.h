// How a port's time limits follow the waits that its callers give each read
// and write. The library's build lets every wait reach the port; a build for
// measurement keeps the fixed limits of the original table instead.
#pragma once

#include <windows.h>

namespace plat {
bool TimeoutsAtConfiguration(HANDLE port);
bool TimeoutsForRead(HANDLE port, DWORD waitMs);
bool TimeoutsForWrite(HANDLE port, DWORD waitMs);
void TimeoutsForget(HANDLE port);
}  // namespace plat
