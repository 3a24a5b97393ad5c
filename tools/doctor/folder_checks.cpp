// Where the library writes: the log folder and the archive, and what today's
// trace log says went wrong.
#include <cstdio>

#include "doctor/doctor.h"
#include "tools/platform/platform_tools.h"
#include "tools/platform/posix/system_probes.h"

namespace {

constexpr size_t kShownErrors = 5;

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
  const plat::CalendarTime t = plat::UtcNow();
  char name[32];
  std::snprintf(name, sizeof name, "/%04d%02d%02d_SAT_api.log", t.year, t.month, t.day);
  const std::string path = till.logFolder + name;
  std::string text;
  if (plat::ReadWholeFile(path.c_str(), &text) != plat::ReadResult::kOk) {
    f.summary = "no trace log today (" + path + ")";
    return f;
  }
  std::vector<std::string> errors;
  for (size_t from = 0; from < text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    const std::string line = text.substr(from, end - from);
    if (line.find("]ERR ") != std::string::npos) errors.push_back(line.substr(0, 200));
    from = end + 1;
  }
  if (errors.empty()) {
    f.summary = "no error entries in " + path;
    return f;
  }
  f.verdict = Verdict::kFail;
  f.summary = std::to_string(errors.size()) + " error entr" + (errors.size() == 1 ? "y" : "ies") + " in " + path;
  for (size_t i = errors.size() > kShownErrors ? errors.size() - kShownErrors : 0; i < errors.size(); ++i)
    f.details.push_back(errors[i]);
  f.advice = "read the lines around the last entries in " + path + "; the checks above name the usual causes";
  return f;
}
