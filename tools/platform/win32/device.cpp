// The device side of a line on Windows: the emulator serves a COM port by
// name (one end of a virtual pair) through the library's own port calls,
// and stops on Ctrl+C, Ctrl+Break or the console's closing.
#include "tools/platform/platform_tools.h"

#include <windows.h>

namespace tplat {
namespace {

volatile LONG g_stop = 0;

BOOL WINAPI OnConsoleEvent(DWORD) {
  InterlockedExchange(&g_stop, 1);
  return TRUE;
}

constexpr std::size_t kPortBuffer = 65536;

}  // namespace

long DeviceRead(Handle device, void* buf, std::size_t n, int waitMs) { return plat::SerialRead(device, buf, n, waitMs); }

std::size_t DeviceWrite(Handle device, const void* buf, std::size_t n, int stallMs) {
  const auto* b = static_cast<const unsigned char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    const long put = plat::SerialWrite(device, b + done, n - done, stallMs);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

bool OpenServedPort(const std::string& name, ServedPort* out, std::string* error) {
  Handle h = kNoHandle;
  const plat::OpenResult opened = plat::SerialOpen(name.c_str(), &h);
  if (opened != plat::OpenResult::kOk) {
    *error = "cannot open the port " + name + (opened == plat::OpenResult::kBusy ? " (in use)" : "");
    return false;
  }
  if (plat::SerialSetLine115200_8N1(h) != plat::LineResult::kOk || !plat::SerialSetBuffers(h, kPortBuffer, kPortBuffer) ||
      !plat::SerialSetTimeouts(h)) {
    (void)plat::SerialClose(h);
    *error = "cannot set the port " + name + " to 115200 8N1";
    return false;
  }
  *out = {h, name, "\\\\?\\" + name, "", -1};
  return true;
}

void CloseServedPort(ServedPort* port) {
  if (plat::IsOpen(port->device)) (void)plat::SerialClose(port->device);
  port->device = kNoHandle;
}

// A COM port has its name; there is no device path to link to.
bool LinkServedPort(const std::string&, const ServedPort&, std::string* error) {
  *error = "--link is for Linux: on Windows the port is reached by its name";
  return false;
}

void UnlinkServedPort(const std::string&, const ServedPort&) {}

void WatchTermination() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool TerminationRequested() { return InterlockedCompareExchange(&g_stop, 0, 0) != 0; }

}  // namespace tplat
