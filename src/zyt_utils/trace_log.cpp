// Trace-log entries: gate, prefix with the shifted UTC clock, daily file.
#include "zyt_utils/trace_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "zyt_utils/backup_names.h"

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

void FormatTracePath(bool inFolder, const char* logName, const plat::CalendarTime& utc, char* out, unsigned long n) {
  const char* dir = tLog.strLogFilePath;
  constexpr char sep = plat::kSep;
  if (!inFolder)
    std::snprintf(out, n, "%04d%02d%02d_%s", utc.year, utc.month, utc.day, logName);
  else if (plat::IsAbsolutePath(dir))
    std::snprintf(out, n, "%s%c%04d%02d%02d_%s", dir, sep, utc.year, utc.month, utc.day, logName);
  else
    std::snprintf(out, n, ".%c%s%c%04d%02d%02d_%s", sep, dir, sep, utc.year, utc.month, utc.day, logName);
}

bool FolderConfigured() { return std::strlen(tLog.strLogFilePath) > 1; }

void TraceFilePathAt(const char* logName, const plat::CalendarTime& utc, char* out, unsigned long n) {
  FormatTracePath(FolderConfigured() && IsDirectory(tLog.strLogFilePath), logName, utc, out, n);
}

// Does with the day's file what reach does, in the log folder, or in the
// working folder while the log folder is no folder. The folder is looked at
// only when the file cannot be reached in it.
template <typename Reach>
auto ReachTraceFile(const char* logName, const plat::CalendarTime& utc, char* out, unsigned long n, Reach reach) {
  const bool inFolder = FolderConfigured();
  FormatTracePath(inFolder, logName, utc, out, n);
  auto reached = reach(out);
  if (!inFolder || reached || IsDirectory(tLog.strLogFilePath)) return reached;
  FormatTracePath(false, logName, utc, out, n);
  return reach(out);
}

// An entry is put together in one buffer and written in one piece; one too
// long for it is formatted whole on its own.
struct Entry {
  char text[4096];
  std::size_t length = 0;
  bool whole = true;
  int needed = 0;  // the length of the part that did not fit

  void Add(const char* fmt, va_list ap) {
    if (!whole) return;
    const std::size_t room = sizeof text - length;
    const int n = std::vsnprintf(text + length, room, fmt, ap);
    if (n < 0 || static_cast<std::size_t>(n) >= room) {
      text[length] = '\0';
      whole = false;
      needed = n;
      return;
    }
    length += static_cast<std::size_t>(n);
  }
  void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    Add(fmt, ap);
    va_end(ap);
  }
};

// A message too long for the entry's buffer, of the length n that the
// buffer's attempt found (measuring it again would walk a megabyte's
// argument a second time); empty when there is no memory for it.
std::string FormattedWhole(int n, const char* fmt, va_list ap) {
  std::string text;
  try {
    if (n > 0) text.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
  }
  if (!text.empty()) std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
  return text;
}

void AddSite(Entry& e, const TraceSite& s) {
  switch (s.style) {
    case kSiteFull: e.Add("[%04d] [%s] [%s]", s.line, s.file, s.func); break;
    case kSiteFunc: e.Add("[%04d] %s", s.line, s.func); break;
    case kSiteFileFunc: e.Add("[%04d] %s %s", s.line, s.file, s.func); break;
    case kSiteLoad: e.Add("[%04d]  %s  %s  ", s.line, s.file, s.func); break;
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

bool TraceFileSize(const char* logName, char* out, unsigned long outSize, std::int64_t* size) {
  plat::FileStatus st{};
  const bool found =
      ReachTraceFile(logName, plat::UtcNow(), out, outSize, [&st](const char* p) { return plat::Stat(p, &st); });
  *size = found ? st.size : -1;
  return found;
}

int TraceFileLog(const char* logName, unsigned level, TraceSite site, const char* fmt, ...) {
  if (!TraceLevelAdmitted(level)) return 0;
  const plat::CalendarTime utc = plat::UtcNow();
  char path[1100];
  Entry entry;
  entry.Add("[%02d:%02d:%02d.%03d]%s ", (utc.hour + 21) % 24, utc.minute, utc.second, utc.millisecond, TagOf(level));
  AddSite(entry, site);
  const std::size_t headLength = entry.length;
  va_list ap;
  va_start(ap, fmt);
  entry.Add(fmt, ap);
  va_end(ap);
  const long fd = ReachTraceFile(logName, utc, path, sizeof path, [](const char* p) {
    const long opened = plat::FileAppendOpen(p, plat::Creation::kAsFopen);
    return opened > 0 ? opened : 0L;
  });
  if (fd == 0) return 0;
  if (entry.whole) {
    (void)plat::FileWrite(fd, entry.text, entry.length);
  } else {
    // The head is still whole in the buffer.
    va_start(ap, fmt);
    const std::string message = FormattedWhole(entry.needed, fmt, ap);
    va_end(ap);
    const std::string_view parts[] = {{entry.text, headLength}, message};
    (void)plat::FileWriteParts(fd, parts);
  }
  const std::int64_t size = plat::FileSize(fd);
  plat::FileClose(fd);
  // The size rule holds within a call too: the entry that crosses the limit
  // is the file's last.
  if (tLog.iLogFileMaxSize > 0 && size > tLog.iLogFileMaxSize) {
    char backup[1200];
    ZYT_FirstFreeBackupName(path, ".log", backup, sizeof backup);
    (void)plat::RenameNoReplace(path, backup);
  }
  return 0;
}
