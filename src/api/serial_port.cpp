// Opening a COM port (or the emulator's) with its retries, the fixed line
// settings, and closing; gl_hComm follows the open port.
#include <cstdio>

#include "api/tavsat_api.h"
#include "zyt_utils/zyt_utils.h"

// Gives the rest of the program an opened and configured serial port. cSerialOpenW turns a port
// number into a device path and tries to open it, cSerialSettingsW then sets up the open handle,
// lSerialFlushRx throws away input already waiting, and cSerialCloseW ends the session. The caller
// holds its own handle and passes its address; a copy of the last one opened stays in gl_hComm,
// which lets a close work even when the caller's handle is no longer open. Results are 0 for
// success and a nonzero code otherwise.
plat::Handle gl_hComm = plat::kNoHandle;

namespace {
constexpr int kOpenTries = 3;
// Slept after every busy result, the last one included, so three busy tries hold the caller for
// about 30 seconds.
constexpr int kBusyPauseMs = 10000;
constexpr std::size_t kPortBuffer = 16384;

// The device path as Windows names it; the platform opens what follows "\\?\".
constexpr std::size_t kDevicePrefix = 4;

// Fills path for port numbers below 1. A character device configured under the platform's own key
// wins; otherwise the port name in SerialPortWindows is used. Returns 0 with path filled, or a
// negative ini error or the device-not-found code.
std::int32_t EmulatorPath(std::int32_t number, char* path, std::size_t n) {
  if (gl_tSat.bSatEmulatorEnabled == 0) {
    TRACE_AS("cSerialOpenW", pApiLogFileName, kErr, kSiteFull, "Lnx:WR Port[%05d:%s]NO_SAT_DEVICE_FOUND!!!!!\n", number, path);
    return SAT_API_ERR_WIN_DEV_NOT_FOUND;
  }
  if (EmulatorDeviceByPath(path, n)) return 0;
  char name[32] = {};
  const std::int32_t rc = ZYT_GetIniFileValue(kIniFile, "SAT_EMULATOR", "SerialPortWindows", name);
  if (rc < 0 || name[0] == '\0') {
    TRACE_AS("cSerialOpenW", pApiLogFileName, kErr, kSiteFull, "Lnx:ER iPortNum[%d] NO_SAT_DEVICE_FOUND and NO_EMULATOR_DEV_SET\n", number);
    // A failed ini read keeps its own code; a value that was read but is empty counts as no
    // device.
    return rc < 0 ? rc : SAT_API_ERR_WIN_DEV_NOT_FOUND;
  }
  const int len = std::snprintf(path, n, "\\\\?\\%s", name);
  TRACE_AS("cSerialOpenW", pApiLogFileName, kWrn, kSiteFull, "Lnx:WR portNameFmt[%03d:%s] USING_SAT_EMULATOR\n", len, path);
  return 0;
}
}  // namespace

// Returns true with path filled when the platform has an emulator key and its ini value names an
// existing character device. A missing key, an empty value or another file type gives false, which
// lets EmulatorPath go on to the port name.
bool EmulatorDeviceByPath(char* path, std::size_t n) {
  if (plat::kEmulatorPathKey == nullptr) return false;
  char device[256] = {};
  plat::FileStatus st{};
  if (ZYT_GetIniFileValue(kIniFile, "SAT_EMULATOR", plat::kEmulatorPathKey, device) < 0 || device[0] == '\0' ||
      !plat::Stat(device, &st) || (st.mode & plat::kTypeMask) != plat::kTypeChr)
    return false;
  const int len = std::snprintf(path, n, "\\\\?\\%s", device);
  // snprintf returns the length it needed, so a result of n or more means the path was cut and
  // would name a different device.
  if (len < 0 || static_cast<std::size_t>(len) >= n) return false;
  TRACE_AS("cSerialOpenW", pApiLogFileName, kWrn, kSiteFull, "Lnx:WR %s[%03d:%s] USING_SAT_EMULATOR\n",
           plat::kEmulatorPathKey, len, path);
  return true;
}

// Opens the port into *port and mirrors it in gl_hComm. For comNumber 3 the path is \\?\COM3, and
// SerialOpen receives COM3 once the four prefix characters are skipped. Line settings are left to
// cSerialSettingsW.
std::int32_t cSerialOpenW(std::int32_t comNumber, plat::Handle* port) {
  char path[300] = {};
  if (comNumber >= 1) {
    std::snprintf(path, sizeof path, "\\\\?\\COM%d", comNumber);
  } else if (const std::int32_t rc = EmulatorPath(comNumber, path, sizeof path); rc < 0) {
    return rc;
  }
  // A handle still open from an earlier call is closed first, since the open below overwrites
  // *port and the old handle would be lost.
  if (plat::IsOpen(*port)) {
    TRACE(pApiLogFileName, kWrn, kSiteFull,
          "Win: rc[%06d]WR:Close Now!!\n\t   phSerialComm[%08Xh]=IALREADY OPENNED\n\t       iPortNum[%d]\n", 1,
          HandleBits(*port), comNumber);
    (void)plat::SerialClose(*port);
    *port = gl_hComm = plat::kNoHandle;
    plat::SleepMs(100);
  }
  TRACE(pApiLogFileName, kInf, kSiteFull,
        "Win: hC[%08Xh]Port Not Openned Trying to Open now!!!\n\t       iPortNum[%d]\n\t    portNameFmt[%s]\n\t "
        "GetLastError()[%08Xh:%d]\n",
        HandleBits(*port), comNumber, path, static_cast<unsigned>(plat::LastError()), static_cast<int>(plat::LastError()));
  int triesLeft = kOpenTries;
  // Success leaves before the decrement, so the traced count is 3 after a first-try success and 0
  // after total failure. Results other than busy are retried at once.
  while (triesLeft > 0) {
    const plat::OpenResult r = plat::SerialOpen(path + kDevicePrefix, port);
    if (plat::IsOpen(*port)) break;
    if (r == plat::OpenResult::kBusy) plat::SleepMs(kBusyPauseMs);
    --triesLeft;
  }
  if (plat::IsOpen(*port)) {
    TRACE(pApiLogFileName, kInf, kSiteFull,
          "Win rc[%06d]OK iRetryes[%d] Successfull!!!\n\t  *phSerialComm[%08Xh]\n\t       iPortNum[%d]\n\t    "
          "Dev[%s]SUCCESSFULL OPENNED\n",
          0, triesLeft, HandleBits(*port), comNumber, path);
    gl_hComm = *port;
    return 0;
  }
  // Saved before the calls that follow, which could replace the platform's last error.
  const long err = plat::LastError();
  // The port may have gone with its device: the next call looks again.
  plat::ForgetSerialPorts();
  TRACE(pApiLogFileName, kErr, kSiteFull,
        "Win rc[%06d]ER: iRetryes[%d]\n\t   phSerialComm[%08Xh]=INVALID_HANDLE_VALUE\n\t       iPortNum[%d]\n\t    "
        "Dev[%s]SAT_API_ERR_WIN_DEV_NOT_FOUND\n\t GetLastError()[%08Xh:%d]\n",
        SAT_API_ERR_WIN_DEV_NOT_FOUND, triesLeft, HandleBits(*port), comNumber, path, static_cast<unsigned>(err),
        static_cast<int>(err));
  gl_hComm = plat::kNoHandle;
  return SAT_API_ERR_WIN_DEV_NOT_FOUND;
}

// Applies line format, buffer sizes, modem lines and timeouts in that order, stopping at the first
// failure with a code that tells which step failed. The port stays open on failure, so closing it
// is up to the caller.
std::int32_t cSerialSettingsW(plat::Handle* port) {
  // These values feed the trace texts; the line itself is set by SerialSetLine115200_8N1.
  const long baud = 115200;
  const int bits = 8, parity = 0, stop = 1;
  switch (plat::SerialSetLine115200_8N1(*port)) {
    case plat::LineResult::kBuildFailed:
      TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: rc[%06d]ER:SAT_API_ERR_WIN_DEV_CONFIG\n\t Config[%ld,%d,%d,%d]\n",
            SAT_API_ERR_WIN_DEV_CONFIG, baud, bits, parity, stop);
      return SAT_API_ERR_WIN_DEV_CONFIG;
    case plat::LineResult::kApplyFailed:
      TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: rc[%06d]ER:SAT_API_ERR_WIN_DEV_COMM_STATE \n\t Config[%ld,%d,%d,%d]\n",
            SAT_API_ERR_WIN_DEV_COMM_STATE, baud, bits, parity, stop);
      return SAT_API_ERR_WIN_DEV_COMM_STATE;
    case plat::LineResult::kOk: break;
  }
  if (!plat::SerialSetBuffers(*port, kPortBuffer, kPortBuffer)) {
    TRACE(pApiLogFileName, kErr, kSiteFull, "Win: rc[%06d]ER:SAT_API_ERR_WIN_DEV_COMM_SETUP \n\t Config[%ld,%d,%d,%d]\n",
          SAT_API_ERR_WIN_DEV_COMM_SETUP, baud, bits, parity, stop);
    return SAT_API_ERR_WIN_DEV_COMM_SETUP;
  }
  plat::SerialRaiseModemLines(*port);
  if (!plat::SerialSetTimeouts(*port)) {
    TRACE(pApiLogFileName, kWrn, kSiteFull,
          "Win: rc[%06d]ER:SAT_API_ERR_WIN_DEV_COMM_TIMEOUTS \n\t RdTmout[%ld] RdMult[%ld] RdConst[%ld] WrMult[%ld] "
          "WrConst[%ld]\n",
          SAT_API_ERR_WIN_DEV_COMM_TIMEOUTS, 10L, 1L, 1L, 1L, 1000L);
    return SAT_API_ERR_WIN_DEV_COMM_TIMEOUTS;
  }
  plat::SerialDrainOutput(*port);
  return 0;
}

// Closes *port, or gl_hComm when *port is not open. With neither open it returns a warning code,
// so a repeated close is harmless.
std::int32_t cSerialCloseW(plat::Handle* port) {
  plat::Handle chosen = *port;
  if (!plat::IsOpen(chosen)) {
    if (!plat::IsOpen(gl_hComm)) {
      TRACE(pApiLogFileName, kWrn, kSiteFull,
            "Win: rc[%05d]WR:SAT_API_WRN_WIN_DEV_COMM_CLOSED \n\t phComm[%08Xh]=Closed & hCommGlobal[%08Xh] Serial Comm "
            "Already Closed!!\n",
            SAT_API_WRN_WIN_DEV_COMM_CLOSED, HandleBits(*port), HandleBits(gl_hComm));
      *port = gl_hComm = plat::kNoHandle;
      return SAT_API_WRN_WIN_DEV_COMM_CLOSED;
    }
    chosen = gl_hComm;
    TRACE(pApiLogFileName, kInf, kSiteFull, "Win: WR phCommLocal[%08Xh] = hCommGlobal[%08Xh]\n", HandleBits(chosen),
          HandleBits(gl_hComm));
  }
  const bool closed = plat::SerialClose(chosen);
  const std::int32_t rc = closed ? 0 : SAT_API_ERR_WIN_DEV_COMM_CLOSE;
  if (!closed)
    TRACE(pApiLogFileName, kErr, kSiteFull,
          "Win: ret[%04d]ER:SAT_API_ERR_WIN_DEV_COMM_CLOSE *phCommLocal[%08Xh] *phComm[%08Xh] hCommGlobal[%08Xh]\n", rc,
          HandleBits(chosen), HandleBits(*port), HandleBits(gl_hComm));
  // Both handles are reset even when the close failed, so a later call does not retry the same
  // handle. The failure trace above has to come first to show their old values.
  chosen = *port = gl_hComm = plat::kNoHandle;
  // The device takes no open within 2 ms of a close; the pause comes before
  // the device lock is let go, so that no other process opens it sooner.
  plat::PauseMs(2);
  if (closed)
    TRACE(pApiLogFileName, kInf, kSiteFull, "Win: ret[%04d]OK: *phCommLocal[%08Xh] *phComm[%08Xh] hCommGlobal[%08Xh]\n",
          rc, HandleBits(chosen), HandleBits(*port), HandleBits(gl_hComm));
  else
    TRACE(pApiLogFileName, kErr, kSiteFull, "Win: ret[%04d]ER: *phCommLocal[%08Xh] *phComm[%08Xh] hCommGlobal[%08Xh]\n",
          rc, HandleBits(chosen), HandleBits(*port), HandleBits(gl_hComm));
  return rc;
}

// Opens comNumber through cSerialOpenW when *port differs from gl_hComm. Equal handles, including
// two unopened ones, give -1 and no open is tried.
std::int32_t cDuplicateSerialW(std::int32_t comNumber, plat::Handle* port) {
  const std::int32_t rc = *port != gl_hComm ? cSerialOpenW(comNumber, port) : -1;
  if (rc == 0)
    TRACE(pApiLogFileName, kInf, kSiteFull, "Win: rc[%06d]OK iPortNum[%02d] hCommGlobal[%08Xh] phComm[%08Xh]\n", rc,
          comNumber, HandleBits(gl_hComm), HandleBits(*port));
  else
    TRACE(pApiLogFileName, kErr, kSiteFull, "Win: rc[%06d]ER iPortNum[%02d] hCommGlobal[%08Xh] phComm[%08Xh]\n", rc,
          comNumber, HandleBits(gl_hComm), HandleBits(*port));
  return rc;
}

// Discards waiting input in reads of up to ten bytes with no wait. With 25 bytes held and full
// reads, it takes 10, 10 and 5, and the fourth read finds nothing and ends the loop. A read error
// also ends it, and the result is still 0.
std::int32_t lSerialFlushRx(plat::Handle* port) {
  if (!plat::IsOpen(*port)) {
    TRACE(pApiLogFileName, kErr, kSiteFull, "All phComm[%08Xh]Port Not Openned!!!\n", HandleBits(*port));
    return -1;
  }
  // A device that keeps streaming cannot hold the drain open.
  constexpr std::int64_t kDrainLimitMs = 500;
  // Only what the port already holds: a read that waits would cost every
  // call. The clock starts at the first bytes found.
  ClockReading start{};
  unsigned char discard[10];
  for (bool first = true; plat::SerialRead(*port, discard, sizeof discard, 0) > 0; first = false) {
    // An empty port never reaches this line, so it costs one read and no clock reading.
    if (first) clock_gettimeMine(0, &start);
    else if (MsSince(start) >= kDrainLimitMs) break;
  }
  return 0;
}
