/*
 * Answers questions about a Linux system from file status calls, the user and group databases and
 * the process folder. InspectNode describes one path, InGroup and the access checks judge the
 * user, and LinksIn lists a folder. ProcessesNamed scans the numbered process folders, and
 * ProcessRunning builds on it. What cannot be found shows as false, a default or an empty result,
 * not as an error.
 */
#include "tools/platform/posix/system_probes.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/dir_entries.h"

namespace tplat {
namespace {

std::string OwnerName(uid_t uid) {
  const passwd* p = getpwuid(uid);
  return p ? p->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* g = getgrgid(gid);
  return g ? g->gr_name : std::to_string(gid);
}

}  // namespace

NodeInfo InspectNode(const std::string& path) {
  NodeInfo n;
  struct stat st {};
  // lstat sees the link, stat its target: a link to a missing file gives isLink true and exists
  // false, with the other fields at their defaults.
  n.isLink = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (stat(path.c_str(), &st) != 0) return n;
  n.exists = true;
  n.isCharDevice = S_ISCHR(st.st_mode);
  n.isDirectory = S_ISDIR(st.st_mode);
  n.mode = st.st_mode & 07777;
  n.uid = st.st_uid;
  n.gid = st.st_gid;
  n.owner = OwnerName(st.st_uid);
  n.group = GroupName(st.st_gid);
  // st_rdev names the device that the node stands for; st_dev would be the file system holding the
  // node.
  n.major = major(st.st_rdev);
  n.minor = minor(st.st_rdev);
  return n;
}

bool MayReadWrite(const std::string& path) { return access(path.c_str(), R_OK | W_OK) == 0; }

// Making an entry in a folder takes write and search permission together.
bool MayWriteIn(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

std::string UserName() { return OwnerName(geteuid()); }

bool InGroup(const std::string& name) {
  const group* g = getgrnam(name.c_str());
  if (g == nullptr) return false;
  // The effective group is checked apart because getgroups need not list it.
  if (getegid() == g->gr_gid) return true;
  const int n = getgroups(0, nullptr);
  std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
  if (n > 0 && getgroups(n, groups.data()) != n) return false;
  for (gid_t id : groups)
    if (id == g->gr_gid) return true;
  return false;
}

namespace {

// The NUL-separated strings of a /proc file.
std::vector<std::string> Strings(const std::string& text) {
  std::vector<std::string> out;
  for (size_t from = 0; from < text.size();) {
    // The last string may lack its NUL; min then ends it at the text's end. For a, NUL, b, NUL the
    // loop takes a (0 to 1) and b (2 to 3), and from = 4 ends it.
    const size_t end = std::min(text.find('\0', from), text.size());
    out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

}  // namespace

std::vector<ProcessSeen> ProcessesNamed(const std::string& procRoot, const std::string& comm,
                                        const std::string& variable) {
  std::vector<ProcessSeen> out;
  plat::ForEachDirEntry(procRoot.c_str(), [&](const char* name) {
    if (!std::isdigit(static_cast<unsigned char>(name[0]))) return;
    const std::string dir = procRoot + "/" + name;
    std::string text;
    // A process may end between the listing and this read; it is then passed over.
    if (plat::ReadWholeFile((dir + "/comm").c_str(), &text) != plat::ReadResult::kOk) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text != comm) return;
    ProcessSeen p{name, "", false, false, ""};
    if (plat::ReadWholeFile((dir + "/cmdline").c_str(), &text) == plat::ReadResult::kOk)
      for (const std::string& arg : Strings(text)) p.commandLine += (p.commandLine.empty() ? "" : " ") + arg;
    p.environmentRead = plat::ReadWholeFile((dir + "/environ").c_str(), &text) == plat::ReadResult::kOk;
    // An environ that cannot be read leaves the variable unset; environmentRead tells this from a
    // variable that is really absent.
    for (const std::string& entry : p.environmentRead ? Strings(text) : std::vector<std::string>{})
      if (entry.rfind(variable + "=", 0) == 0) {
        p.variableSet = true;
        p.variable = entry.substr(variable.size() + 1);
      }
    out.push_back(std::move(p));
  });
  return out;
}

std::vector<FolderLink> LinksIn(const std::string& folder, const std::string& prefix) {
  std::vector<FolderLink> out;
  plat::ForEachDirEntry(folder.c_str(), [&](const char* name) {
    if (std::string(name).rfind(prefix, 0) != 0) return;
    char target[4096];
    const ssize_t n = readlink((folder + "/" + name).c_str(), target, sizeof target - 1);
    out.push_back({name, n > 0 ? std::string(target, static_cast<size_t>(n)) : ""});
  });
  std::sort(out.begin(), out.end(), [](const FolderLink& a, const FolderLink& b) { return a.name < b.name; });
  return out;
}

bool ProcessRunning(const std::string& procRoot, const std::string& comm) {
  // Only the match by name counts here; what is found for the empty variable name is thrown away
  // with the list.
  return !ProcessesNamed(procRoot, comm, "").empty();
}

}  // namespace tplat
