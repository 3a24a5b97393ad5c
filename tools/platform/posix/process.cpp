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
// The exit status of a reaped child, or -1; what is left of it is closed.
int Forget(Child* child, pid_t reaped, int status) {
  if (plat::IsOpen(child->out)) close(static_cast<int>(child->out));
  child->out = kNoHandle;
  child->pid = -1;
  return reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Reap(Child* child) {
  int status = 0;
  pid_t r;
  while ((r = waitpid(static_cast<pid_t>(child->pid), &status, 0)) < 0 && errno == EINTR) {
  }
  return Forget(child, r, status);
}

// Reaps the child if it ends within waitMs: waitpid's result, 0 when it still runs.
pid_t ReapWithin(Child* child, int waitMs, int* status) {
  const std::int64_t end = plat::MonotonicMicros() + std::int64_t{waitMs} * 1000;
  for (;;) {
    const pid_t r = waitpid(static_cast<pid_t>(child->pid), status, WNOHANG);
    if (r > 0 || (r < 0 && errno != EINTR)) return r;
    if (plat::MonotonicMicros() > end) return 0;
    plat::SleepMs(5);
  }
}
}  // namespace

// A child that lets SIGTERM pass unanswered (a signal lost under a
// sanitizer's runtime, a program stuck) is killed: nothing waits on it for good.
int Stop(Child* child, bool hard) {
  constexpr int kGraceMs = 5000;
  if (child->pid <= 0) return -1;
  const pid_t pid = static_cast<pid_t>(child->pid);
  kill(pid, hard ? SIGKILL : SIGTERM);
  int status = 0;
  if (const pid_t r = hard ? 0 : ReapWithin(child, kGraceMs, &status); r != 0) return Forget(child, r, status);
  kill(pid, SIGKILL);
  return Reap(child);
}

int Wait(Child* child) { return child->pid <= 0 ? -1 : Reap(child); }

std::string ProgramFolder() {
  const std::string self = ProgramFile();
  return self.empty() ? self : self.substr(0, self.rfind('/'));
}

bool MayRun(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace tplat
