// The device lock: a named mutex shared by every process of the session
// that loads the library. A holder that ended without releasing it leaves it
// abandoned, which counts as acquired.
#include "platform/platform.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace plat {

namespace {

// The mutex is opened once and kept for the process: opening a named object
// costs a call to the object manager on every exchange otherwise.
struct Kept {
  std::mutex mu;
  std::string name;
  HANDLE handle = nullptr;
  // A program that unloads the library between calls leaves no handle behind.
  ~Kept() {
    if (handle != nullptr) CloseHandle(handle);
  }
};
Kept g_kept;

}  // namespace

LockHandle LockOpen(const char* name) {
  const std::lock_guard<std::mutex> lock(g_kept.mu);
  if (g_kept.handle != nullptr && g_kept.name == name) return reinterpret_cast<LockHandle>(g_kept.handle);
  HANDLE h = CreateMutexA(nullptr, FALSE, name);
  if (h == nullptr) return kNoLock;
  if (g_kept.handle != nullptr) CloseHandle(g_kept.handle);
  g_kept.handle = h;
  g_kept.name = name;
  return reinterpret_cast<LockHandle>(h);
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
// The kept mutex stays open for the next exchange.
void LockClose(LockHandle) {}

std::string LockUnavailableReason() { return ErrorText(LastError()); }

}  // namespace plat
