// Child processes: the hub starts the doctor, the tests and benchmarks the
// programs they drive.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::string ProgramFolder() {
  const std::string self = ProgramFile();
  return self.empty() ? self : self.substr(0, self.rfind('/'));
}

bool MayRun(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace tplat
