// Reads return at once with what has arrived, or wait up to their caller's
// limit for the first byte; writes return once the port has taken the bytes,
// or at their limit with the count it took.
//
// Only documented time-limit modes are used: "return at once with what is
// there" (ReadIntervalTimeout = MAXDWORD, the rest 0) and "wait up to the
// constant for one byte". Wine keeps a multi-byte read of the combined mode
// (MAXDWORD, MAXDWORD, constant) waiting until the constant ends, so the
// first byte is waited for alone and the rest taken as it stands.
#include "platform/win32/comm_timeouts.h"

#include <mutex>

namespace plat {
namespace {

// The limits last handed to a port: a wait that has not changed costs no
// call, and a port other than the remembered one is always set.
struct Applied {
  std::mutex mu;
  HANDLE port = INVALID_HANDLE_VALUE;
  DWORD readWaitMs = 0;
  DWORD writeWaitMs = 0;
};
Applied g_applied;

constexpr DWORD kFirstWriteWaitMs = 1000;

bool Apply(HANDLE port, DWORD readWaitMs, DWORD writeWaitMs) {
  if (g_applied.port == port && g_applied.readWaitMs == readWaitMs && g_applied.writeWaitMs == writeWaitMs)
    return true;
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = readWaitMs == 0 ? 0 : MAXDWORD;
  t.ReadTotalTimeoutConstant = readWaitMs;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = writeWaitMs == 0 ? 1 : writeWaitMs;
  if (!SetCommTimeouts(port, &t)) {
    g_applied.port = INVALID_HANDLE_VALUE;
    return false;
  }
  g_applied.port = port;
  g_applied.readWaitMs = readWaitMs;
  g_applied.writeWaitMs = writeWaitMs;
  return true;
}

bool Known(HANDLE port) { return g_applied.port == port; }

bool ForRead(HANDLE port, DWORD waitMs) {
  std::lock_guard<std::mutex> lock(g_applied.mu);
  return Apply(port, waitMs, Known(port) ? g_applied.writeWaitMs : kFirstWriteWaitMs);
}

// A read or write that failed for another reason than its time limit means
// the device is gone (unplugged, or the port removed).
bool Failed(BOOL ok, DWORD moved) {
  if (ok || moved > 0) return false;
  const DWORD e = GetLastError();
  return e != ERROR_TIMEOUT && e != ERROR_SEM_TIMEOUT;
}

bool ReadNow(HANDLE port, void* buf, DWORD n, DWORD* got) {
  *got = 0;
  if (!ForRead(port, 0)) return false;
  return !Failed(ReadFile(port, buf, n, got, nullptr), *got);
}

}  // namespace

bool TimeoutsAtConfiguration(HANDLE port) {
  std::lock_guard<std::mutex> lock(g_applied.mu);
  g_applied.port = INVALID_HANDLE_VALUE;
  return Apply(port, 0, kFirstWriteWaitMs);
}

void TimeoutsForget(HANDLE port) {
  std::lock_guard<std::mutex> lock(g_applied.mu);
  if (Known(port)) g_applied.port = INVALID_HANDLE_VALUE;
}

bool ReadArrived(HANDLE port, void* buf, DWORD n, DWORD waitMs, DWORD* got) {
  if (!ReadNow(port, buf, n, got)) return false;
  if (*got > 0 || waitMs == 0 || n == 0) return true;
  if (!ForRead(port, waitMs)) return false;
  if (Failed(ReadFile(port, buf, 1, got, nullptr), *got)) return false;
  if (*got == 0 || n == 1) return true;
  DWORD more = 0;
  const bool ok = ReadNow(port, static_cast<char*>(buf) + 1, n - 1, &more);
  *got += more;
  return ok;
}

bool WriteWithin(HANDLE port, const void* buf, DWORD n, DWORD waitMs, DWORD* put) {
  *put = 0;
  {
    std::lock_guard<std::mutex> lock(g_applied.mu);
    if (!Apply(port, Known(port) ? g_applied.readWaitMs : 0, waitMs)) return false;
  }
  return !Failed(WriteFile(port, buf, n, put, nullptr), *put);
}

}  // namespace plat
