// Where the library writes: the log folder and the archive, and what today's
// trace log says went wrong.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "doctor/doctor.h"
#include "doctor/text_lines.h"
#include "tools/platform/platform_tools.h"
#include "tools/platform/posix/system_probes.h"

namespace {

constexpr size_t kShownErrors = 5;
// The trace log's entries carry Brasília's time (UTC-3) in a file of the UTC day.
constexpr int kTraceHoursBehindUtc = 3;
constexpr long kNone = -1;

// The second of the UTC day of a trace entry "[HH:MM:SS.mmm]...", or kNone.
long TraceSecond(const std::string& line) {
  if (line.size() < 9 || line[0] != '[' || line[3] != ':' || line[6] != ':') return kNone;
  const int h = std::atoi(line.c_str() + 1), m = std::atoi(line.c_str() + 4), sec = std::atoi(line.c_str() + 7);
  return ((h + kTraceHoursBehindUtc) % 24) * 3600L + m * 60L + sec;
}

// When the device last answered a call, as a second of the UTC day utc:
// the last reply in today's protocol log (kept in local time), or kNone.
long LastAnswerSecond(const TillView& till, const tplat::CalendarTime& utc) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::snprintf(name, sizeof name, "/%04d%02d%02d_SAT_ProtocolLog.txt", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  std::string text;
  if (tplat::ReadWholeFile((till.logFolder + name).c_str(), &text) != tplat::ReadResult::kOk) return kNone;
  long last = kNone;
  for (const std::string_view l : Lines(text)) {
    const std::string line(l);
    std::tm at{};
    if (line.find(" SAT->PC << ") != 14 ||
        std::sscanf(line.c_str(), "%4d%2d%2d%2d%2d%2d", &at.tm_year, &at.tm_mon, &at.tm_mday, &at.tm_hour, &at.tm_min,
                    &at.tm_sec) != 6)
      continue;
    at.tm_year -= 1900;
    at.tm_mon -= 1;
    at.tm_isdst = -1;
    const std::time_t when = std::mktime(&at);
    std::tm u{};
    gmtime_r(&when, &u);
    if (u.tm_year + 1900 == utc.year && u.tm_mon + 1 == utc.month && u.tm_mday == utc.day)
      last = std::max(last, u.tm_hour * 3600L + u.tm_min * 60L + u.tm_sec);
  }
  return last;
}

std::string ClockOf(long second) {
  char out[64];
  std::snprintf(out, sizeof out, "%02ld:%02ld:%02ld UTC", second / 3600, second / 60 % 60, second % 60);
  return out;
}

// A folder the library writes into: there and writable, or made on demand.
std::string FolderProblem(const std::string& folder, bool madeWhenMissing) {
  const tplat::NodeInfo node = tplat::InspectNode(folder);
  if (!node.exists) {
    if (madeWhenMissing && tplat::MayWriteIn(".")) return {};
    return folder + " is missing";
  }
  if (!node.isDirectory) return folder + " is not a folder";
  if (!tplat::MayWriteIn(folder)) return tplat::UserName() + " may not write in " + folder;
  return {};
}

}  // namespace

Finding CheckFolders(const TillView& till) {
  Finding f{"log and archive folders", Verdict::kPass, "", {}, ""};
  std::vector<std::string> problems;
  // The library makes the log folder when it is missing.
  if (std::string p = FolderProblem(till.logFolder, true); !p.empty()) problems.push_back(p);
  else f.details.push_back("log folder " + till.logFolder + ": writable");
  if (!till.archiveOn) {
    f.details.push_back("archive switched off ([TOLVAN_CFE] Enable=0)");
  } else if (std::string p = FolderProblem(till.archiveFolder, false); !p.empty()) {
    problems.push_back(p);
  } else {
    f.details.push_back("archive " + till.archiveFolder + ": writable");
  }
  if (problems.empty()) {
    f.summary = "present and writable";
    return f;
  }
  f.verdict = Verdict::kFail;
  for (const std::string& p : problems) f.details.insert(f.details.begin(), p);
  f.summary = problems.front();
  f.advice = "create the folder and give it to the till's user (mkdir -p, chown), or point "
             "[LOG] LogFilePath / [TOLVAN_CFE] PathLinux elsewhere";
  return f;
}

Finding CheckTraceErrors(const TillView& till) {
  Finding f{"today's trace log", Verdict::kPass, "", {}, ""};
  const tplat::CalendarTime t = tplat::UtcNow();
  char name[32];
  std::snprintf(name, sizeof name, "/%04d%02d%02d_SAT_api.log", t.year, t.month, t.day);
  const std::string path = till.logFolder + name;
  std::string text;
  if (tplat::ReadWholeFile(path.c_str(), &text) != tplat::ReadResult::kOk) {
    f.summary = "no trace log today (" + path + ")";
    return f;
  }
  // Errors before the last call that the device answered are history: the
  // till was set right since (a till configured after its first errors).
  const long answered = LastAnswerSecond(till, t);
  std::vector<std::string> errors;
  size_t older = 0;
  for (const std::string_view l : Lines(text)) {
    const std::string line(l);
    if (line.find("]ERR ") == std::string::npos) continue;
    if (answered != kNone && TraceSecond(line) < answered) ++older;
    else errors.push_back(line.substr(0, 200));
  }
  const std::string history =
      older == 0 ? "" : std::to_string(older) + " older error entr" + (older == 1 ? "y" : "ies") +
                            ", before the last call the device answered (" + ClockOf(answered) + ")";
  if (!history.empty()) f.details.push_back(history);
  if (errors.empty()) {
    f.summary = older == 0 ? "no error entries in " + path : "no error entries since the last call the device answered";
    return f;
  }
  f.verdict = Verdict::kFail;
  f.summary = std::to_string(errors.size()) + " error entr" + (errors.size() == 1 ? "y" : "ies") + " in " + path;
  for (size_t i = errors.size() > kShownErrors ? errors.size() - kShownErrors : 0; i < errors.size(); ++i)
    f.details.push_back(errors[i]);
  f.advice = "read the lines around the last entries in " + path + "; the checks above name the usual causes";
  return f;
}
