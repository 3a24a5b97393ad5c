// Trace-log entries: gate, prefix with the shifted UTC clock, daily file.
#include "zyt_utils/trace_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "zyt_utils/zyt_utils.h"

LogSettings tLog;
int bErrorLogsEnabled, bWarningLogsEnabled, bInfoLogsEnabled, bTraceLogsEnabled, bDebugLogsEnabled;
const char* pApiLogFileName = "SAT_api.log";
const char* pZytUtilsLogFile = "zyt_utils.log";
const char* pLogZytSatUtils = "SAT_api.log";

namespace {

struct LevelTag { unsigned level; const char* tag; };
constexpr LevelTag kTags[] = {{1, "ERR"}, {2, "WRN"}, {4, "INF"}, {8, "TRC"}, {16, "JNI"}, {32, "DBG"}};

const char* TagOf(unsigned level) {
  for (const LevelTag& t : kTags)
    if (t.level == level) return t.tag;
  return "Unk";
}

bool IsDirectory(const char* path) {
  plat::FileStatus st{};
  return plat::Stat(path, &st) && (st.mode & plat::kTypeMask) == plat::kTypeDir;
}

void TraceFilePathAt(const char* logName, const plat::CalendarTime& utc, char* out, unsigned long n) {
  const char* dir = tLog.strLogFilePath;
  if (std::strlen(dir) > 1 && IsDirectory(dir)) {
    constexpr char sep = plat::kSep;
    if (plat::IsAbsolutePath(dir))
      std::snprintf(out, n, "%s%c%04d%02d%02d_%s", dir, sep, utc.year, utc.month, utc.day, logName);
    else
      std::snprintf(out, n, ".%c%s%c%04d%02d%02d_%s", sep, dir, sep, utc.year, utc.month, utc.day, logName);
  } else {
    std::snprintf(out, n, "%04d%02d%02d_%s", utc.year, utc.month, utc.day, logName);
  }
}

void WriteSite(FILE* f, const TraceSite& s) {
  switch (s.style) {
    case kSiteFull: std::fprintf(f, "[%04d] [%s] [%s]", s.line, s.file, s.func); break;
    case kSiteFunc: std::fprintf(f, "[%04d] %s", s.line, s.func); break;
    case kSiteFileFunc: std::fprintf(f, "[%04d] %s %s", s.line, s.file, s.func); break;
    case kSiteLoad: std::fprintf(f, "[%04d]  %s  %s  ", s.line, s.file, s.func); break;
  }
}

}  // namespace

bool TraceLevelAdmitted(unsigned level) {
  return (bErrorLogsEnabled && (level & 1)) || (bWarningLogsEnabled && (level & 3)) ||
         (bInfoLogsEnabled && (level & 7)) || (bTraceLogsEnabled && (level & 15)) ||
         (bDebugLogsEnabled && (level & 31));
}

void TraceFilePath(const char* logName, char* out, unsigned long outSize) {
  TraceFilePathAt(logName, plat::UtcNow(), out, outSize);
}

int TraceFileLog(const char* logName, unsigned level, TraceSite site, const char* fmt, ...) {
  const plat::CalendarTime utc = plat::UtcNow();
  if (!TraceLevelAdmitted(level)) return 0;
  char path[1100];
  TraceFilePathAt(logName, utc, path, sizeof path);
  FILE* f = std::fopen(path, "a");
  if (f == nullptr) return 0;
  std::fprintf(f, "[%02d:%02d:%02d.%03d]%s ", (utc.hour + 21) % 24, utc.minute, utc.second,
               utc.millisecond, TagOf(level));
  WriteSite(f, site);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
  std::fflush(f);
  const long size = std::ftell(f);
  std::fclose(f);
  // The size rule holds within a call too: the entry that crosses the limit
  // is the file's last.
  if (tLog.iLogFileMaxSize > 0 && size > tLog.iLogFileMaxSize) {
    char backup[1200];
    ZYT_FirstFreeBackupName(path, ".log", backup, sizeof backup);
    (void)plat::RenameNoReplace(path, backup);
  }
  return 0;
}
