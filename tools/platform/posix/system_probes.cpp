#include "tools/platform/posix/system_probes.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
  n.major = major(st.st_rdev);
  n.minor = minor(st.st_rdev);
  return n;
}

bool MayReadWrite(const std::string& path) { return access(path.c_str(), R_OK | W_OK) == 0; }

bool MayWriteIn(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

std::string UserName() { return OwnerName(geteuid()); }

bool InGroup(const std::string& name) {
  const group* g = getgrnam(name.c_str());
  if (g == nullptr) return false;
  if (getegid() == g->gr_gid) return true;
  const int n = getgroups(0, nullptr);
  std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
  if (n > 0 && getgroups(n, groups.data()) != n) return false;
  for (gid_t id : groups)
    if (id == g->gr_gid) return true;
  return false;
}

bool ProcessRunning(const std::string& procRoot, const std::string& comm) {
  bool found = false;
  plat::ForEachDirEntry(procRoot.c_str(), [&](const char* name) {
    if (found || !std::isdigit(static_cast<unsigned char>(name[0]))) return;
    std::string text;
    if (plat::ReadWholeFile((procRoot + "/" + name + "/comm").c_str(), &text) != plat::ReadResult::kOk) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    found = text == comm;
  });
  return found;
}

}  // namespace tplat
