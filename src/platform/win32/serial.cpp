// Serial ports through the Windows communications functions: exclusive open
// of "\\?\<name>", 115200 8N1 from its settings text, buffer sizes, modem
// lines, and reads and writes within the waits their callers give.
#include "platform/platform.h"
#include "platform/win32/comm_timeouts.h"

#include <windows.h>

#include <string>

namespace plat {
namespace {

HANDLE HandleOf(Handle h) { return reinterpret_cast<HANDLE>(h); }
DWORD WaitOf(int waitMs) { return waitMs <= 0 ? 0 : static_cast<DWORD>(waitMs); }
DWORD CountOf(std::size_t n) { return n > MAXDWORD ? MAXDWORD : static_cast<DWORD>(n); }

}  // namespace

OpenResult SerialOpen(const char* name, Handle* out) {
  *out = kNoHandle;
  const std::string path = std::string("\\\\?\\") + name;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_ACCESS_DENIED) return OpenResult::kBusy;
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? OpenResult::kNotFound : OpenResult::kFailed;
  }
  *out = reinterpret_cast<Handle>(h);
  return OpenResult::kOk;
}

LineResult SerialSetLine115200_8N1(Handle h) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!BuildCommDCBA("115200,n,8,1", &dcb)) return LineResult::kBuildFailed;
  return SetCommState(HandleOf(h), &dcb) ? LineResult::kOk : LineResult::kApplyFailed;
}

bool SerialSetBuffers(Handle h, std::size_t rx, std::size_t tx) {
  return SetupComm(HandleOf(h), CountOf(rx), CountOf(tx)) != 0;
}

bool SerialSetTimeouts(Handle h) { return TimeoutsAtConfiguration(HandleOf(h)); }

void SerialRaiseModemLines(Handle h) {
  // A virtual port may have no modem lines; the result does not matter.
  (void)EscapeCommFunction(HandleOf(h), SETDTR);
  (void)EscapeCommFunction(HandleOf(h), SETRTS);
}

void SerialDrainOutput(Handle h) { (void)FlushFileBuffers(HandleOf(h)); }

bool SerialClose(Handle h) {
  TimeoutsForget(HandleOf(h));
  return CloseHandle(HandleOf(h)) != 0;
}

long SerialRead(Handle h, void* buf, std::size_t n, int waitMs) {
  DWORD got = 0;
  return ReadArrived(HandleOf(h), buf, CountOf(n), WaitOf(waitMs), &got) ? static_cast<long>(got) : -1;
}

long SerialWrite(Handle h, const void* buf, std::size_t n, int waitMs) {
  DWORD put = 0;
  return WriteWithin(HandleOf(h), buf, CountOf(n), WaitOf(waitMs), &put) ? static_cast<long>(put) : -1;
}

}  // namespace plat
