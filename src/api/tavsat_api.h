// The module of the exported functions: shared buffers and state, the
// command table, the exchange and the serial link.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tavsat.h"
#include "api/till_settings.h"
#include "zyt_sat_utils/sat_functions.h"

inline constexpr std::size_t GL_DEF_MAX_SAT_PKT_SIZE = 10485760;
inline constexpr char kVersionText[] = TAVSAT_VERSION_TEXT;
inline constexpr char kVersionDate[] = "05-ABR-2021";
inline constexpr char kBuildStamp[] = __DATE__ "-" __TIME__;

extern char gl_sSatPkt[GL_DEF_MAX_SAT_PKT_SIZE];
extern unsigned char gl_usTmpSatPkt[GL_DEF_MAX_SAT_PKT_SIZE + 1];
extern char gl_TmpBuf[GL_DEF_MAX_SAT_PKT_SIZE];

// Zero-fills a buffer. For the shared 10 MiB buffers only the part written
// since the last clear is touched; the content is the same.
void ClearBuffer(void* buf, std::size_t size);
// Zero-fills what follows the first end bytes, which the caller has just
// written: the same content as a clear before the write, at the cost of the
// stale tail only.
void ClearAfter(void* buf, std::size_t end, std::size_t size);
// Records that bytes up to end (exclusive) of a shared buffer were written.
void NoteWritten(const void* buf, std::size_t end);
// Replaces whatever a shared 10 MiB buffer held by one formatted text.
void ReplaceText(char* buffer, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- command table ----
struct RetCode98Row {
  std::int32_t index;
  const char* prefix;
  std::int32_t timeout;
};
extern std::array<RetCode98Row, kSatFunctionCount> tRetCode98;

// ---- global state ----
struct SatGlobal {
  std::uint8_t ucStartMark;
  std::int32_t bSatEmulatorEnabled;
  std::int32_t bTolvanCfeEnabled;
  std::uint32_t dwReadIntervalTimeout;
  std::uint32_t dwReadTotalTimeoutMultiplier;
  std::uint32_t dwReadTotalTimeoutConstant;
  std::uint32_t dwWriteTotalTimeoutMultiplier;
  std::uint32_t dwWriteTotalTimeoutConstant;
  char strPathWindows[128];
  char strPathLinux[128];
  char strSatProtLogFilePath[200];
  char strSatProtLogFileName[200];
  char CurSatCmdInProc[64];
  char strFixedSerialPort[32];
  char strSerialPortConfig[60];
  std::int64_t lSatIniMTime;
  plat::FileStamp tSatIniStamp;  // the whole of what tells an edit of SAT.ini, beside its seconds
  std::intptr_t hLogSzCtlThread;
  std::uint8_t ucEndMark;
};
extern SatGlobal gl_tSat;
// The record counts as initialised once both marks are set, at the very end
// of the first call; the loading asks it too, so it is the record's own.
inline constexpr std::uint8_t kStateStartMark = 0xAA, kStateEndMark = 0x55;
inline bool GlobalStateInitialised() {
  return gl_tSat.ucStartMark == kStateStartMark && gl_tSat.ucEndMark == kStateEndMark;
}
std::int32_t init_global_sat_struct();
std::int32_t CreateFile_TavSatIni();
std::int32_t UpdateTavSatConfiguration();

// ---- exchange ----
enum : std::int32_t {
  SAT_API_ERR_WIN_DEV_NOT_FOUND = -1000,
  SAT_API_ERR_WIN_DEV_COMM_CLOSE = -1001,
  SAT_API_ERR_WIN_DEV_CONFIG = -1002,
  SAT_API_ERR_WIN_DEV_COMM_STATE = -1003,
  SAT_API_ERR_WIN_DEV_COMM_SETUP = -1004,
  SAT_API_ERR_WIN_DEV_COMM_TIMEOUTS = -1005,
  SAT_API_ERR_WIN_DEV_COMM_WR_TIMEOUT = -1007,
  SAT_API_ERR_WIN_FILE_NOT_FOUND = -1102,
  SAT_API_ERR_CMD_TOO_LONG = -2005,
  SAT_API_WRN_WIN_DEV_COMM_CLOSED = 1001,
};
// The text of a call that found the device lock held for the whole wait.
inline constexpr char kLockBusyFormat[] = "SAT Erro[%06d]Win Falha ao Durante Lock do SAT L[%04d] F[%s] ";

// What answers a command. The session numbers: the command's own and, for
// ConsultarNumeroSessao, the session it asks about; none listed means any
// (ConsultarUltimaSessaoFiscal answers with the last fiscal session's reply).
// The functions whose return codes (their first two digits) answer it: the
// command's own, for ConsultarUltimaSessaoFiscal also a sale's and a
// cancellation's; none listed means any.
struct ReplySessions {
  std::int32_t numbers[2] = {};
  int count = 0;
  int functions[3] = {};
  int functionCount = 0;
  bool Answers(std::int32_t session) const;
  bool AnswersCode(int function) const;
};
// Runs the exchange for the command line of length bytes in buffer.
std::int32_t Communicate(char* buffer, std::size_t length, std::uint32_t replyTimeoutS, const ReplySessions& accept);
std::int32_t GetFiles();
void printGetLastError();

// ---- serial link ----
extern plat::Handle gl_hComm;
std::int32_t cSerialOpenW(std::int32_t comNumber, plat::Handle* port);
// The emulator's port as "\\?\" and its device path, where this system names
// it by path and the setting holds an existing device; false otherwise, and
// the port is found as SerialPortWindows says.
bool EmulatorDeviceByPath(char* path, std::size_t n);
std::int32_t cSerialSettingsW(plat::Handle* port);
std::int32_t cSerialCloseW(plat::Handle* port);
std::int32_t cDuplicateSerialW(std::int32_t comNumber, plat::Handle* port);
std::int32_t lSerialFlushRx(plat::Handle* port);
std::int32_t cSerialWriteBufW(char* frame, std::int32_t length, plat::Handle* port);
std::int32_t cSerialReadAck(plat::Handle* port);
std::int32_t cSerialReadBufW(char* buffer, std::int32_t size, plat::Handle* port, std::uint32_t replyTimeoutS,
                             const ReplySessions& accept = {});
std::int32_t lSerialWriteAck(plat::Handle* port, std::int32_t accept);

struct ClockReading {
  std::int32_t sec;
  std::int32_t usec;
};
std::int32_t clock_gettimeMine(int clockId, ClockReading* reading);
std::int64_t ElapsedMs(const ClockReading& from, const ClockReading& to);
std::int64_t MsSince(const ClockReading& from);
// The wait to hand one port read or write: what is left of limitMs, plus one,
// and never more than a second, so that no configured limit overflows it.
int WaitLeft(std::int64_t limitMs, std::int64_t elapsedMs);

// ---- port discovery ----
struct SerialPortEntry {
  std::int32_t number;
  char name[16];
  std::string friendlyName;  // examined whole, however long
};
std::int32_t GetFixedSerialPort(char* field);

// ---- busy reply ----
// The busy reply of a function into buffer (of size bytes): layout 5 without
// the CCCC field, other layouts with it. The length, or -3000.
std::int32_t generate_98_return(char* buffer, std::size_t size, std::int32_t session, std::int32_t row,
                                std::int32_t layout);
// Removes the fifth "|" of a text with nine, else its last character.
void removeNewPipe(char* text);

// ---- protocol log and archive ----
extern long gl_iFd;  // the open protocol-log file; 0 none, -1 the last open failed
void CreateSAT_ProtLogFile();
// The frame is the text at frame, which ends within the first `within` bytes
// or at them.
void LogSATProtocolMsg(const char* frame, std::uint8_t direction, std::size_t within);
void LogSATProtocolSzCtl();
void write_operation_result(const char* text, std::int32_t session, std::uint32_t length, const char* prefix);

// ---- log-size watchdog: nothing in the library starts it ----
[[noreturn]] void LogSzCtlTherad();
// The watchdog's loop for a given cycle and number of cycles (-1: forever).
void LogSzCtlCycles(int cycleMs, long cycles);
// A line of free text into the protocol log.
void LogInfo(const char* text);

// Handles print as unsigned 32-bit numbers in the traces ("none" is FFFFFFFF).
inline unsigned HandleBits(plat::Handle h) { return static_cast<unsigned>(h); }
