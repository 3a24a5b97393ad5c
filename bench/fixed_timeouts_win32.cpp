// For measurement only, never in the library: the port keeps the fixed time
// limits of the original table (a read returns after 10 ms without a new
// byte or n + 1 ms in all; a write within n + 1000 ms), whatever the caller
// waits for.
#include "platform/win32/comm_timeouts.h"

namespace plat {

bool TimeoutsAtConfiguration(HANDLE port) {
  COMMTIMEOUTS t{10, 1, 1, 1, 1000};
  return SetCommTimeouts(port, &t) != 0;
}

void TimeoutsForget(HANDLE) {}

bool ReadArrived(HANDLE port, void* buf, DWORD n, DWORD, DWORD* got) {
  *got = 0;
  return ReadFile(port, buf, n, got, nullptr) || *got > 0;
}

bool WriteWithin(HANDLE port, const void* buf, DWORD n, DWORD, DWORD* put) {
  *put = 0;
  return WriteFile(port, buf, n, put, nullptr) || *put > 0;
}

}  // namespace plat
