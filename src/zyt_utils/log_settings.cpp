// The [LOG] settings into tLog and the level flags, and the move of an
// oversized trace file to its first free backup name.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// Clears tLog and the five level flags, then fills them key by key from the [LOG] section, with a
// default for each key that is missing or unusable. Trace calls read this state to decide whether
// an entry is written, and where, so nothing is traced until a load has switched a level on. The
// size check works on the limit and file name loaded here: it finds the day's file and moves it
// aside once it is larger than the limit.
constexpr std::int32_t kDefaultMaxSize = 800000;
// pZytUtilsLogFile is pointed at this buffer, so the name stays valid after the caller's own text
// is gone.
char g_utilsLogName[128] = "zyt_utils.log";

// One flag per mode is enough, because the gate lets a higher flag admit the lower levels too: '3'
// sets only bInfoLogsEnabled, which admits levels 1, 2 and 4, the bits of mask 7.
struct Mode { char first; std::uint8_t mask; int* flag; };
const Mode kModes[] = {{'1', 1, &bErrorLogsEnabled},  {'2', 3, &bWarningLogsEnabled},
                       {'3', 7, &bInfoLogsEnabled},   {'4', 15, &bTraceLogsEnabled},
                       {'5', 31, &bDebugLogsEnabled}};

std::int32_t ReadLogKey(const char* ini, const char* key, char (&value)[512]) {
  // Zeroed before the null check, so a caller may look at value[0] even after a failed read.
  std::memset(value, 0, sizeof value);
  if (ini == nullptr) return INI_FILE_ERR_INVALID_PARAM;
  return ZYT_GetIniFileValue(ini, "LOG", key, value);
}

void ResetSettings() {
  tLog = LogSettings{};
  for (const Mode& m : kModes) *m.flag = 0;
}

// Must run after ResetSettings, since mode '0' just leaves the flags cleared. "3" gives mask 7 and
// returns 7. An unknown character or an empty value falls back to errors only and returns 1, and a
// failed read does the same but returns its negative code.
std::int32_t ApplyMode(std::int32_t rc, const char* value) {
  if (value[0] == '0' && rc == 0) return 0;
  const Mode* mode = &kModes[0];
  for (const Mode& m : kModes)
    if (rc == 0 && value[0] == m.first) mode = &m;
  tLog.ucLogMode = mode->mask;
  *mode->flag = 1;
  return rc < 0 ? rc : mode->mask;
}

}  // namespace

std::int32_t ZYT_SetIniFileLogMode(const char* logName, const char* pIniFileName) {
  // Traced before the reset, while the flags of the previous load still stand; after it no level
  // would be admitted.
  if (pIniFileName == nullptr)
    TRACE(pZytUtilsLogFile, kErr, kSiteFileFunc, " rc[%04d]ER pIniFileName=NULL\n", INI_FILE_ERR_INVALID_PARAM);
  ResetSettings();
  if (logName != nullptr) {
    ZYT_CopyText(g_utilsLogName, sizeof g_utilsLogName, logName);
    pZytUtilsLogFile = g_utilsLogName;
  }
  char value[512];
  std::int32_t rc = ReadLogKey(pIniFileName, "LogFilePath", value);
  ZYT_CopyText(tLog.strLogFilePath, sizeof tLog.strLogFilePath, rc < 0 ? "Log" : value);

  rc = ReadLogKey(pIniFileName, "LogFileName", value);
  // A configured name needs at least four characters; otherwise the utility log's name, possibly
  // just replaced above, is used.
  ZYT_CopyText(tLog.strLogFileName, sizeof tLog.strLogFileName,
            rc == 0 && std::strlen(value) > 3 ? value : pZytUtilsLogFile);

  rc = ReadLogKey(pIniFileName, "LogFileMaxSize", value);
  const std::int32_t maxSize = rc < 0 ? 0 : ZYT_LeadingInt(value);
  // "2000" gives 2000, while "0", "-5" and "abc" give 800000, so the limit is positive after every
  // load.
  tLog.iLogFileMaxSize = maxSize > 0 ? maxSize : kDefaultMaxSize;

  rc = ReadLogKey(pIniFileName, "LogMode", value);
  return ApplyMode(rc, value);
}

void TraleFileLogSzCtl() {
  char path[1100];
  std::int64_t size = 0;
  // A file exactly at the limit stays where it is.
  if (!TraceFileSize(tLog.strLogFileName, path, sizeof path, &size) || size <= tLog.iLogFileMaxSize) return;
  char backup[1200];
  ZYT_FirstFreeBackupName(path, ".log", backup, sizeof backup);
  // When this entry goes to the very file being moved, TraceFileLog itself moves it after
  // appending, and the rename that follows has nothing left to do.
  TRACE(pZytUtilsLogFile, kWrn, kSiteFull,
        "\n\t     strTraceFileName[%s]MOVE:OLD\n\t strTmpBkpLogFileName[%s]MOVE:NEW\n", path, backup);
  (void)plat::RenameNoReplace(path, backup);
}
