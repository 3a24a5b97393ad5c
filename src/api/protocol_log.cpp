// The protocol log: one line per frame on the wire, with its time, its
// direction and a verdict on its framing, in a daily file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "api/tavsat_api.h"
#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/zyt_utils.h"

long gl_iFd = 0;

namespace {

constexpr char kDefaultFolder[] = "Log";
constexpr std::int32_t kDefaultMaxSize = 800000;

// The day's file name that a folder gives: "<folder><sep>YYYYMMDD_SAT_ProtocolLog.txt".
constexpr std::size_t kDayFileNameLength = 1 + 8 + sizeof "_SAT_ProtocolLog.txt" - 1;

// The folder of the protocol log follows the trace log's; false while the
// configured one is too long for the file name. Such a folder is refused,
// never cut, and traced once.
bool UpdateFolder() {
  static std::string refused;
  const char* configured = tLog.strLogFilePath;
  const bool useDefault = configured[0] == '\0' || std::strcmp(configured, kDefaultFolder) == 0;
  const char* wanted = useDefault ? kDefaultFolder : configured;
  if (std::strlen(wanted) + kDayFileNameLength >= sizeof gl_tSat.strSatProtLogFileName) {
    if (refused != wanted)
      TRACE_AS("CreateSAT_ProtLogFile", pApiLogFileName, kErr, kSiteFull,
               "---  tLog.strLogFilePath[%s]ER: too long for the protocol log, refused\n", wanted);
    refused = wanted;
    return false;
  }
  refused.clear();
  if (std::strcmp(gl_tSat.strSatProtLogFilePath, wanted) == 0) return true;
  ZYT_CopyText(gl_tSat.strSatProtLogFilePath, sizeof gl_tSat.strSatProtLogFilePath, wanted);
  TRACE_AS("CreateSAT_ProtLogFile", pApiLogFileName, kWrn, kSiteFull, "---  gl_tSat.strSatProtLogFilePath[%s]UPDATED\n",
           gl_tSat.strSatProtLogFilePath);
  return true;
}

struct Framing {
  bool valid;
  std::size_t payloadEnd;  // offset of the checksum byte
};

Framing CheckFraming(const char* frame, std::size_t n) {
  const auto* u = reinterpret_cast<const unsigned char*>(frame);
  if (n == 0 || u[0] != STX) {
    TRACE_AS("LogSATProtocolMsg", pApiLogFileName, kWrn, kSiteFull,
             "All WR:bInvalidPacket\n\t iSatPkgLen[%08d]\n\t pSatPkt[0]=[%02Xh]Expected STX\n", static_cast<int>(n),
             n ? u[0] : 0u);
    return {false, 0};
  }
  if (n >= 3 && u[n - 1] == ETX) {
    TRACE_AS("LogSATProtocolMsg", pApiLogFileName, kWrn, kSiteFull,
             "All WR\n\t iSatPkgLen[%08d]\n\t pSatPkt[iSatPkgLen-1]=[%02Xh]Rcvd ETX\n", static_cast<int>(n), u[n - 1]);
    return {true, n - 2};
  }
  // A checksum of 0x00 ends the text just before the ETX.
  if (n >= 2 && u[n + 1] == ETX) {
    TRACE_AS("LogSATProtocolMsg", pApiLogFileName, kWrn, kSiteFull,
             "All WR:\n\t iSatPkgLen[%08d]\n\t pSatPkt[iSatPkgLen-1]=[%02Xh]rcvd ETX CKSUM=0x00\n",
             static_cast<int>(n + 1), u[n]);
    return {true, n};
  }
  TRACE_AS("LogSATProtocolMsg", pApiLogFileName, kWrn, kSiteFull,
           "All WR:bInvalidPacket\n\t iSatPkgLen[%08d]\n\t pSatPkt[iSatPkgLen-1]=[%02Xh]Expected ETX\n",
           static_cast<int>(n), u[n - 1]);
  return {false, 0};
}

// A frame's line: its head (time, direction and the frame's bytes up to the
// last activation code, masked) in gl_TmpBuf, then the rest of the frame as
// it stands and the tail. A frame of megabytes is not copied to be logged.
struct Line {
  std::size_t headLen;
  std::string_view rest;
  char tail[64];
  std::size_t tailLen;
};

constexpr char kHex[] = "0123456789ABCDEF";

// Appends a short text at out + at; the new end.
std::size_t Put(char* out, std::size_t at, std::string_view text) {
  std::memcpy(out + at, text.data(), text.size());
  return at + text.size();
}

// Appends value as exactly width decimal digits.
std::size_t PutDigits(char* out, std::size_t at, int value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  return at + static_cast<std::size_t>(width);
}

Line BuildLine(const char* frame, std::size_t n, std::uint8_t direction, const Framing& f) {
  const plat::CalendarTime t = plat::LocalNow();
  const auto* u = reinterpret_cast<const unsigned char*>(frame);
  char* out = gl_TmpBuf;
  const std::size_t cap = GL_DEF_MAX_SAT_PKT_SIZE;
  const char* arrow = direction == 0 ? "PC->SAT >>" : "SAT->PC <<";
  const char* verdict = !f.valid                ? "InvalidSatPkg"
                        : u[f.payloadEnd] != 0 ? (direction == 0 ? "OK:a" : "OK:b")
                        : direction == 0        ? "WR:CKSUM=00h"
                                                : "WR:CKS=0x00";
  // Two lines per exchange: put together by hand rather than by the formatter.
  Line line{};
  std::size_t len = 0;
  for (const auto& [value, width] : {std::pair{t.year, 4}, {t.month, 2}, {t.day, 2}, {t.hour, 2}, {t.minute, 2}, {t.second, 2}})
    len = PutDigits(out, len, value, width);
  len = Put(out, len, " ");
  len = Put(out, len, arrow);
  len = Put(out, len, " [");
  if (f.valid) {
    const char hex[] = {'<', kHex[u[f.payloadEnd] >> 4], kHex[u[f.payloadEnd] & 15], '>', '\0'};
    line.tailLen = Put(line.tail, Put(line.tail, 0, hex), "<03>");
  }
  line.tailLen = Put(line.tail, Put(line.tail, Put(line.tail, line.tailLen, "]"), verdict), "\n");
  line.tail[line.tailLen] = '\0';
  const std::size_t from = f.valid ? 1 : 0;
  const std::size_t to = f.valid ? f.payloadEnd : n;
  if (f.valid) len = Put(out, len, "<02>");
  // A frame too long for the line buffer is cut; the line keeps its layout.
  const std::size_t room = cap - len - line.tailLen - 1;
  const std::size_t take = std::min(to - from, room);
  const std::size_t secrets = direction == 0 ? SAT_SecretsEnd() : 0;
  const std::size_t masked = std::min(take, secrets > from ? secrets - from : 0);
  std::memcpy(out + len, frame + from, masked);
  SAT_SecretsMask(out + len, from, masked);
  line.headLen = len + masked;
  line.rest = std::string_view(frame + from + masked, take - masked);
  return line;
}

// The whole line in gl_TmpBuf, for the trace; returns its length.
std::size_t Flatten(const Line& line) {
  std::memcpy(gl_TmpBuf + line.headLen, line.rest.data(), line.rest.size());
  std::memcpy(gl_TmpBuf + line.headLen + line.rest.size(), line.tail, line.tailLen + 1);
  return line.headLen + line.rest.size() + line.tailLen;
}

bool WriteParts(const Line& line) {
  const std::string_view parts[] = {{gl_TmpBuf, line.headLen}, line.rest, {line.tail, line.tailLen}};
  return gl_iFd > 0 && plat::FileWriteParts(gl_iFd, parts);
}

// Opens the day's file of the current folder into gl_iFd (-1 on failure).
long OpenDayFile() {
  const plat::CalendarTime t = plat::LocalNow();
  // UpdateFolder refused every folder whose name would not fit.
  const int n = std::snprintf(gl_tSat.strSatProtLogFileName, sizeof gl_tSat.strSatProtLogFileName,
                              "%s%c%04d%02d%02d_SAT_ProtocolLog.txt", gl_tSat.strSatProtLogFilePath, plat::kSep, t.year,
                              t.month, t.day);
  const bool fits = n > 0 && static_cast<std::size_t>(n) < sizeof gl_tSat.strSatProtLogFileName;
  gl_iFd = fits ? plat::FileAppendOpen(gl_tSat.strSatProtLogFileName) : -1;
  return gl_iFd;
}

void TraceOpened(std::int32_t rc) {
  TRACE_AS("CreateSAT_ProtLogFile", pApiLogFileName, kInf, kSiteFull,
           "---  rc[%06d]OK:logFd[%08Xh] pcLogName[%s]Created!!!\n", rc, static_cast<unsigned>(gl_iFd),
           gl_tSat.strSatProtLogFileName);
}

bool WriteLine(std::size_t len) { return gl_iFd > 0 && plat::FileWrite(gl_iFd, gl_TmpBuf, len); }

}  // namespace

void CreateSAT_ProtLogFile() {
  if (!UpdateFolder() || tLog.ucLogMode == 0) return;
  const char* folder = gl_tSat.strSatProtLogFilePath;
  // The day's file is opened first: the folder is looked at (and made) only
  // when the file cannot be opened in it.
  constexpr std::int32_t kFolderWasThere = 1;
  if (gl_iFd == 0) {
    if (OpenDayFile() > 0) return TraceOpened(kFolderWasThere);
    gl_iFd = 0;
  }
  std::int32_t rc = ZYT_Exist(folder);
  if (rc != 1) rc = ZYT_CreateDir(folder);
  if (rc != 1 && rc != 2) {
    // Reported on standard error: a driver must not write into its host's output.
    std::fprintf(stderr, "[%04d] [%s] [%s]--- rc[%05d]ER gl_tSat.strSatProtLogFilePath[%s]\n", __LINE__, __FILE__,
                 __func__, rc, folder);
    TRACE(pApiLogFileName, kErr, kSiteFull, "---   rc[%06d]ER: dir[%s]Not Created!!!!!!!!!\n", rc, folder);
    return;
  }
  if (gl_iFd != 0) return;
  if (OpenDayFile() > 0) return TraceOpened(rc);
  TRACE(pApiLogFileName, kErr, kSiteFull, "---   rc[%06d]ER:logFd[%08Xh]=NULL or -1 pcLogName[%s]File Not Created\n",
        SAT_API_ERR_WIN_FILE_NOT_FOUND, static_cast<unsigned>(gl_iFd), gl_tSat.strSatProtLogFileName);
}

void LogSATProtocolMsg(const char* frame, std::uint8_t direction, std::size_t within) {
  if (frame == nullptr) {
    TRACE(pApiLogFileName, kWrn, kSiteFull, "All WR:pText=NUL\nL");
    return;
  }
  // While logging is off no line can be written; a frame of megabytes is not copied for nothing.
  if (tLog.ucLogMode == 0) return;
  const std::size_t n = plat::TextLength(frame, within);
  const Line line = BuildLine(frame, n, direction, CheckFraming(frame, n));
  if (gl_iFd != 0) {
    (void)WriteParts(line);
    return;
  }
  const std::size_t len = Flatten(line);
  TRACE(pApiLogFileName, kWrn, kSiteFull, "All ER:gl_iFd[%08Xh]=NULL\n\t Msg[%06d:%s] Trying to Open NOw\n",
        static_cast<unsigned>(gl_iFd), static_cast<int>(len), gl_TmpBuf);
  CreateSAT_ProtLogFile();
  if (WriteLine(len)) return;
  CreateSAT_ProtLogFile();
  TRACE(pApiLogFileName, kWrn, kSiteFull, "All ER:gl_iFd[%08Xh]=NULL\n\t Msg[%06d:%s]\n", static_cast<unsigned>(gl_iFd),
        static_cast<int>(len), gl_TmpBuf);
}

void LogSATProtocolSzCtl() {
  if (gl_TmpBuf[0] == '\0') return;
  if (gl_iFd > 0) plat::FileClose(gl_iFd);
  gl_iFd = 0;
  const std::int64_t size = ZYT_GetFileSize(gl_tSat.strSatProtLogFileName);
  if (tLog.iLogFileMaxSize == 0) tLog.iLogFileMaxSize = kDefaultMaxSize;
  if (size <= std::int64_t{3} * tLog.iLogFileMaxSize) return;
  char backup[260];
  ZYT_FirstFreeBackupName(gl_tSat.strSatProtLogFileName, ".txt", backup, sizeof backup);
  (void)plat::RenameNoReplace(gl_tSat.strSatProtLogFileName, backup);
}
