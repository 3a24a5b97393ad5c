// Reads return at once with what has arrived, or wait up to their caller's
// limit for the first byte; writes return once the port has taken the bytes,
// or at their limit with the count it took.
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

}  // namespace

bool TimeoutsAtConfiguration(HANDLE port) {
  std::lock_guard<std::mutex> lock(g_applied.mu);
  g_applied.port = INVALID_HANDLE_VALUE;
  return Apply(port, 0, kFirstWriteWaitMs);
}

bool TimeoutsForRead(HANDLE port, DWORD waitMs) {
  std::lock_guard<std::mutex> lock(g_applied.mu);
  return Apply(port, waitMs, Known(port) ? g_applied.writeWaitMs : kFirstWriteWaitMs);
}

bool TimeoutsForWrite(HANDLE port, DWORD waitMs) {
  std::lock_guard<std::mutex> lock(g_applied.mu);
  return Apply(port, Known(port) ? g_applied.readWaitMs : 0, waitMs);
}

void TimeoutsForget(HANDLE port) {
  std::lock_guard<std::mutex> lock(g_applied.mu);
  if (Known(port)) g_applied.port = INVALID_HANDLE_VALUE;
}

}  // namespace plat
