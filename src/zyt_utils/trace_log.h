// The trace log: one entry per call, gated by the configured level, appended
// to the day's file. Every trace call goes through TRACE, which supplies the
// source line, file and function.
#pragma once

#include <cstdint>

// How the call site opens the message.
enum TraceStyle {
  kSiteFull,      // "[%04d] [%s] [%s]"  line, file, function
  kSiteFunc,      // "[%04d] %s"         line, function
  kSiteFileFunc,  // "[%04d] %s %s"      line, file, function
  kSiteLoad,      // "[%04d]  %s  %s  "  line, file, function (configuration loading)
};

struct TraceSite {
  int line;
  const char* file;
  const char* func;
  TraceStyle style;
};

enum TraceLevel : unsigned { kErr = 1, kWrn = 2, kInf = 4 };

struct LogSettings {
  std::int32_t iLogFileMaxSize;
  std::uint8_t ucLogMode;
  char strLogFilePath[512];
  char strLogFileName[512];
};

extern LogSettings tLog;
extern int bErrorLogsEnabled, bWarningLogsEnabled, bInfoLogsEnabled, bTraceLogsEnabled,
    bDebugLogsEnabled;
extern const char* pApiLogFileName;
extern const char* pZytUtilsLogFile;
extern const char* pLogZytSatUtils;

// Whether an entry of this level would be written now.
bool TraceLevelAdmitted(unsigned level);

int TraceFileLog(const char* logName, unsigned level, TraceSite site, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// The day's trace file for a log name, as the entries and the rotation see it.
void TraceFilePath(const char* logName, char* out, unsigned long outSize);
// The same file and its size; false (size -1) when it does not exist.
bool TraceFileSize(const char* logName, char* out, unsigned long outSize, std::int64_t* size);

// TRACE_AS names the function explicitly, for a helper that traces on behalf
// of its caller. The arguments of an entry that its level keeps out are not
// evaluated.
#define TRACE_AS(func, log, level, style, fmt, ...)                                                         \
  (TraceLevelAdmitted(level)                                                                                \
       ? TraceFileLog((log), (level), TraceSite{__LINE__, __FILE__, (func), (style)}, fmt __VA_OPT__(,) __VA_ARGS__) \
       : 0)
#define TRACE(log, level, style, fmt, ...) TRACE_AS(__func__, log, level, style, fmt __VA_OPT__(,) __VA_ARGS__)
