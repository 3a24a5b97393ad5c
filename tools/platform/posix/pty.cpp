// The device side of a pseudo-terminal, for the emulator and benchmarks.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "tools/platform/platform_tools.h"
#include "platform/posix/linux_ports.h"

namespace tplat {
namespace {
// The handler does no more than set this flag; volatile sig_atomic_t is a type the language lets a
// signal handler write.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

bool PtyCreate(Pty* out) {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char name[128];
  termios t{};
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0 || tcgetattr(fd, &t) != 0) {
    close(fd);
    return false;
  }
  // Raw mode, or the terminal layer would echo bytes and translate line ends between the two
  // sides.
  cfmakeraw(&t);
  (void)tcsetattr(fd, TCSANOW, &t);
  out->master = fd;
  out->slavePath = name;
  return true;
}

void PtyClose(Pty* pty) {
  if (plat::IsOpen(pty->master)) close(static_cast<int>(pty->master));
  pty->master = kNoHandle;
}

// Returns the bytes read, 0 when there is nothing to read for now, -1 on a real error. EIO counts
// as nothing, since Linux reports it on the master while no one has the slave open.
long DeviceRead(Handle master, void* buf, std::size_t n, int waitMs) {
  pollfd p{static_cast<int>(master), POLLIN, 0};
  int r = poll(&p, 1, waitMs);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  if (p.revents & POLLIN) {
    ssize_t got = read(static_cast<int>(master), buf, n);
    if (got > 0) return got;
    if (got < 0 && errno != EIO && errno != EAGAIN && errno != EINTR) return -1;
  }
  // Nobody has the port open: poll reports a hang-up at once, so wait here.
  if (p.revents & POLLHUP) plat::SleepMs(waitMs < 1 ? waitMs : 1);
  return 0;
}

// Returns how many bytes went out; less than n means an error, or no room within stallMs. Each
// wait starts that time anew, so slow progress is not a stall.
std::size_t DeviceWrite(Handle master, const void* buf, std::size_t n, int stallMs) {
  const auto* b = static_cast<const unsigned char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = write(static_cast<int>(master), b + done, n - done);
    if (w > 0) { done += static_cast<std::size_t>(w); continue; }
    if (w < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd p{static_cast<int>(master), POLLOUT, 0};
    if (poll(&p, 1, stallMs) <= 0 || !(p.revents & POLLOUT)) break;
  }
  return done;
}

bool PublishLink(const std::string& folder, const std::string& name, const std::string& target) {
  const std::string link = folder + "/" + name;
  (void)unlink(link.c_str());
  return symlink(target.c_str(), link.c_str()) == 0;
}

void RemoveLink(const std::string& folder, const std::string& name) {
  (void)unlink((folder + "/" + name).c_str());
}

bool OpenServedPort(const std::string& name, ServedPort* out, std::string* error) {
  const char* digits = name.c_str() + 3;
  char* end = nullptr;
  // COM12 gives 12. COM12x stops at the x and a bare COM has no digits, so both are refused;
  // without the prefix com is 0 and the test below ends before end is read.
  const long com = name.compare(0, 3, "COM") == 0 ? std::strtol(digits, &end, 10) : 0;
  if (com < 1 || end == digits || *end != '\0') {
    *error = "the port name " + name + " is not COMn (n >= 1)";
    return false;
  }
  const std::string folder = plat::PortsDir();
  if (folder.empty()) {
    *error = "the port folder is missing or not private";
    return false;
  }
  // One emulator a name: a second one would take the link from under the first.
  std::intptr_t held = -1;
  std::string holder;
  // Lock first, then terminal, then link: each failure below undoes the steps before it. An empty
  // error here means that another process holds the lock.
  if (!HoldLockFile(folder + "/tavsat-emu-" + name + ".lock", &held, &holder, error)) {
    if (error->empty())
      *error = name + " is served by another tavsat-emu" + (holder.empty() ? "" : " (process " + holder + ")") + " in " + folder;
    return false;
  }
  Pty pty;
  if (!PtyCreate(&pty)) {
    ReleaseLockFile(held);
    *error = "cannot create a pseudo-terminal";
    return false;
  }
  if (!PublishLink(folder, name, pty.slavePath)) {
    PtyClose(&pty);
    ReleaseLockFile(held);
    *error = "cannot publish " + name + " in " + folder;
    return false;
  }
  *out = {pty.master, name, pty.slavePath, folder, held};
  return true;
}

void CloseServedPort(ServedPort* port) {
  // The link goes while the lock is still held; after the release another emulator could have
  // published its own under this name.
  if (!port->folder.empty()) RemoveLink(port->folder, port->name);
  ReleaseLockFile(port->held);
  port->held = -1;
  Pty pty{port->device, port->path};
  PtyClose(&pty);
  port->device = kNoHandle;
}

bool LinkServedPort(const std::string& path, const ServedPort& port, std::string* error) {
  struct stat st {};
  // lstat looks at the entry itself, so a link is replaced even when its target is gone, while a
  // file or folder stays.
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    *error = path + " exists and is not a link; it was left as it is";
    return false;
  }
  (void)unlink(path.c_str());
  if (symlink(port.path.c_str(), path.c_str()) == 0) return true;
  *error = "cannot make the link " + path + ": " + std::strerror(errno);
  return false;
}

void UnlinkServedPort(const std::string& path, const ServedPort& port) {
  char target[4096];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  // Removes the link only while it still points to this port. readlink adds no terminating NUL,
  // hence the compare by length n.
  if (n > 0 && port.path.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) (void)unlink(path.c_str());
}

void WatchTermination() {
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // A signal also interrupts poll with EINTR, which DeviceRead turns into 0, so its caller gets a
  // chance to ask TerminationRequested.
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool TerminationRequested() { return g_stop != 0; }

}  // namespace tplat
