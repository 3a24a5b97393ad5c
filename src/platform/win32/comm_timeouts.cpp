// Reads take what the driver reports as arrived (ClearCommError), so a read
// never asks for bytes that are not there; only when nothing has arrived is
// one byte waited for, up to its caller's limit. Writes return once the port
// has taken the bytes, or at their limit with the count it took. The limits
// are handed to the port only when a wait differs from the last one.
//
// Only documented time-limit modes are used: "wait up to the constant for
// one byte" (MAXDWORD, MAXDWORD, constant). Wine keeps a multi-byte read of
// that mode waiting until the constant ends, so the byte is waited for alone.
#include "platform/win32/comm_timeouts.h"

#include <algorithm>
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

constexpr DWORD kFirstWaitMs = 1000;

bool Apply(HANDLE port, DWORD readWaitMs, DWORD writeWaitMs) {
  if (g_applied.port == port && g_applied.readWaitMs == readWaitMs && g_applied.writeWaitMs == writeWaitMs)
    return true;
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = MAXDWORD;
  t.ReadTotalTimeoutConstant = readWaitMs;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = writeWaitMs;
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

// A caller's wait shrinks as its limit nears; the port keeps a limit that is
// near enough (within an eighth, or 10 ms), so a reply read in many small
// waits does not change the port's limits for each of them.
DWORD ReadWaitFor(HANDLE port, DWORD waitMs) {
  if (!Known(port)) return waitMs;
  const DWORD applied = g_applied.readWaitMs;
  const DWORD slack = std::max<DWORD>(10, waitMs / 8);
  return applied <= waitMs + slack && applied + slack >= waitMs ? applied : waitMs;
}

// A zero limit means "at once" to the caller; the port is given the least wait.
DWORD AtLeastOne(DWORD waitMs) { return std::max<DWORD>(waitMs, 1); }

// A read or write that failed for another reason than its time limit means
// the device is gone (unplugged, or the port removed).
bool Failed(BOOL ok, DWORD moved) {
  if (ok || moved > 0) return false;
  const DWORD e = GetLastError();
  return e != ERROR_TIMEOUT && e != ERROR_SEM_TIMEOUT;
}

// What has arrived, up to n, without waiting; false when the port failed.
bool ReadNow(HANDLE port, void* buf, DWORD n, DWORD* got) {
  *got = 0;
  DWORD errors = 0;
  COMSTAT st{};
  if (!ClearCommError(port, &errors, &st)) return false;
  const DWORD take = std::min(n, st.cbInQue);
  if (take == 0) return true;
  return !Failed(ReadFile(port, buf, take, got, nullptr), *got);
}

}  // namespace

bool TimeoutsAtConfiguration(HANDLE port) {
  std::lock_guard<std::mutex> lock(g_applied.mu);
  g_applied.port = INVALID_HANDLE_VALUE;
  return Apply(port, kFirstWaitMs, kFirstWaitMs);
}

void TimeoutsForget(HANDLE port) {
  std::lock_guard<std::mutex> lock(g_applied.mu);
  if (Known(port)) g_applied.port = INVALID_HANDLE_VALUE;
}

bool ReadArrived(HANDLE port, void* buf, DWORD n, DWORD waitMs, DWORD* got) {
  if (!ReadNow(port, buf, n, got)) return false;
  if (*got > 0 || waitMs == 0 || n == 0) return true;
  {
    std::lock_guard<std::mutex> lock(g_applied.mu);
    if (!Apply(port, ReadWaitFor(port, waitMs), Known(port) ? g_applied.writeWaitMs : kFirstWaitMs)) return false;
  }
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
    if (!Apply(port, Known(port) ? g_applied.readWaitMs : kFirstWaitMs, AtLeastOne(waitMs))) return false;
  }
  return !Failed(WriteFile(port, buf, n, put, nullptr), *put);
}

}  // namespace plat
