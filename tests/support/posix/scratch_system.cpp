// Scratch folders, the working folder, the environment, file times and
// limits, and what a benchmark measures of its own process: the calling
// thread's CPU time and resident memory.
#include "support/scratch_system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "tools/platform/platform_tools.h"

namespace scratch {

std::string MakeTempDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern then holds the real path. An empty result
  // means that no folder was made.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool ChangeDir(const char* path) { return chdir(path) == 0; }

std::string CurrentDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

void SetEnv(const char* name, const char* value) { setenv(name, value, 1); }

bool SetFileMTime(const char* path, std::int64_t mtime) {
  utimbuf t{static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
  return utime(path, &t) == 0;
}

bool LimitFileSize(std::int64_t bytes) {
  // By default this signal kills a process that writes past the limit; ignored, the write fails
  // with an error that the code under test can handle.
  signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  if (getrlimit(RLIMIT_FSIZE, &r) != 0) return false;
  // Only the soft limit changes, so a later call with 0 can raise it back to the hard one.
  r.rlim_cur = bytes > 0 ? static_cast<rlim_t>(bytes) : r.rlim_max;
  return setrlimit(RLIMIT_FSIZE, &r) == 0;
}

// body runs in a forked child: what it changes in memory is lost to the caller, and only its exit
// status comes back.
int RunUnprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    // Groups go before the user, since after setuid the process may no longer change them. 125
    // reports that this failed, so body shouldn't return it.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be written twice.
    _exit(body());
  }
  tplat::Child child{pid, plat::kNoHandle};
  return tplat::Wait(&child);
}


std::int64_t ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

std::size_t ProcessResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const bool read = std::fscanf(f, "%lu %lu", &size, &resident) == 2;
  std::fclose(f);
  return read ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

std::size_t ResidentBytes(const void* p, std::size_t n) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // mincore needs a start on a page boundary, so the range is widened to whole pages: with pages
  // of 4096, 100 bytes at address 5000 become 4096 to 8192. The result can therefore exceed n.
  const auto from = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + n + page - 1) & ~(page - 1);
  std::vector<unsigned char> pages((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0) return 0;
  std::size_t resident = 0;
  for (unsigned char v : pages) resident += (v & 1) ? page : 0;
  return resident;
}

}  // namespace scratch
