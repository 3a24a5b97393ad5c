// Child processes, scratch folders and file times, for the tests, the demo
// and the benchmarks.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "tools/platform/platform_tools.h"

namespace tplat {

bool Spawn(const std::vector<std::string>& argv, Child* child) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  child->pid = pid;
  child->out = fds[0];
  return true;
}

bool ReadLine(const Child& child, int waitMs, std::string* line) {
  line->clear();
  const std::int64_t end = plat::MonotonicMicros() + std::int64_t{waitMs} * 1000;
  for (;;) {
    const std::int64_t left = (end - plat::MonotonicMicros()) / 1000;
    pollfd p{static_cast<int>(child.out), POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char c = 0;
    if (read(static_cast<int>(child.out), &c, 1) != 1) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

std::string ReadLine(const Child& child, int waitMs) {
  std::string line;
  return ReadLine(child, waitMs, &line) ? line : std::string();
}

namespace {
int Reap(Child* child) {
  int status = 0;
  pid_t r;
  while ((r = waitpid(static_cast<pid_t>(child->pid), &status, 0)) < 0 && errno == EINTR) {
  }
  if (plat::IsOpen(child->out)) close(static_cast<int>(child->out));
  child->out = kNoHandle;
  child->pid = -1;
  return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

int Stop(Child* child, bool hard) {
  if (child->pid <= 0) return -1;
  kill(static_cast<pid_t>(child->pid), hard ? SIGKILL : SIGTERM);
  return Reap(child);
}

int Wait(Child* child) { return child->pid <= 0 ? -1 : Reap(child); }

std::string MakeTempDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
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
  signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  if (getrlimit(RLIMIT_FSIZE, &r) != 0) return false;
  r.rlim_cur = bytes > 0 ? static_cast<rlim_t>(bytes) : r.rlim_max;
  return setrlimit(RLIMIT_FSIZE, &r) == 0;
}

int RunUnprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    _exit(body());
  }
  Child child{pid, kNoHandle};
  return Reap(&child);
}

}  // namespace tplat
