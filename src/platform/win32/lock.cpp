// The device lock: a named mutex shared by every process of the session
// that loads the library. A holder that ended without releasing it leaves it
// abandoned, which counts as acquired.
#include "platform/platform.h"

#include <windows.h>

namespace plat {

LockHandle LockOpen(const char* name) {
  HANDLE h = CreateMutexA(nullptr, FALSE, name);
  return h == nullptr ? kNoLock : reinterpret_cast<LockHandle>(h);
}

long LockWait(LockHandle h, int timeoutMs) {
  switch (WaitForSingleObject(reinterpret_cast<HANDLE>(h), static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs))) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED: return 0;
    case WAIT_TIMEOUT: return kWaitTimeout;
    default: return -1;
  }
}

void LockRelease(LockHandle h) { (void)ReleaseMutex(reinterpret_cast<HANDLE>(h)); }
void LockClose(LockHandle h) { (void)CloseHandle(reinterpret_cast<HANDLE>(h)); }

std::string LockUnavailableReason() { return ErrorText(LastError()); }

}  // namespace plat
