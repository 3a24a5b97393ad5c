// Serial ports through termios: exclusive raw 115200 8N1, reads and writes
// that return as soon as bytes move, and a clear "gone" for a hung-up device.
#include "platform/platform.h"
#include "platform/posix/linux_ports.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

bool ParseComName(const char* name, int* n) {
  if (std::strncmp(name, "COM", 3) != 0 || name[3] == '\0') return false;
  char* end = nullptr;
  long v = std::strtol(name + 3, &end, 10);
  if (*end != '\0' || v < 1 || v > 1000000) return false;
  *n = static_cast<int>(v);
  return true;
}

int OpenPath(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// COMn is the port folder's link of that name when there is one (a link
// whose device is gone stays that device), else the kernel tty of the fixed
// numbering rule. The link is opened first: a second look at it is needed
// only when it is missing.
int OpenComPort(int n) {
  const std::string dir = PortsDir();
  if (!dir.empty()) {
    const std::string link = dir + "/COM" + std::to_string(n);
    const int fd = OpenPath(link);
    const int e = errno;
    struct stat st;
    if (fd >= 0 || e != ENOENT || lstat(link.c_str(), &st) == 0) {
      errno = e;
      return fd;
    }
  }
  return OpenPath(KernelDeviceOfComNumber(n));
}

int OpenByName(const char* name) {
  if (name[0] == '/') return OpenPath(name);
  int n = 0;
  if (ParseComName(name, &n)) return OpenComPort(n);
  const std::string dir = PortsDir();
  if (dir.empty() || std::strchr(name, '/') != nullptr) return OpenPath({});
  return OpenPath(dir + "/" + name);
}

int FdOf(Handle h) { return static_cast<int>(h); }

// Waits for the port to become ready; false on time-out. *gone is set when
// the device hung up or failed.
bool WaitFor(int fd, short events, int waitMs, bool* gone) {
  *gone = false;
  pollfd p{fd, events, 0};
  for (;;) {
    int r = poll(&p, 1, waitMs < 0 ? 0 : waitMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (p.revents & events) return true;
    *gone = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return false;
  }
}

}  // namespace

OpenResult SerialOpen(const char* name, Handle* out) {
  *out = kNoHandle;
  int fd = OpenByName(name);
  if (fd < 0) {
    if (errno == EBUSY) return OpenResult::kBusy;
    return errno == ENOENT || errno == ENXIO ? OpenResult::kNotFound : OpenResult::kFailed;
  }
  if (fd == 0) {  // 0 means "not open" to the callers; move it out of the way
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    if (moved < 0) return OpenResult::kFailed;
    fd = moved;
  }
  // TIOCEXCL does not stop root, so every opener also takes this lock.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    errno = e == EWOULDBLOCK ? EBUSY : e;
    return e == EWOULDBLOCK ? OpenResult::kBusy : OpenResult::kFailed;
  }
  // Fails with ENOTTY for anything but a terminal.
  if (ioctl(fd, TIOCEXCL) != 0) {
    int e = errno;
    close(fd);
    errno = e == 0 ? ENOTTY : e;
    return OpenResult::kFailed;
  }
  *out = fd;
  return OpenResult::kOk;
}

// The limits are kept by the callers' clocks; any open port takes them.
bool SerialSetTimeouts(Handle h) { return IsOpen(h); }

// The kernel sizes tty queues by itself; there is nothing to set.
bool SerialSetBuffers(Handle h, std::size_t, std::size_t) { return IsOpen(h); }

void SerialRaiseModemLines(Handle h) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(FdOf(h), TIOCMBIS, &bits);  // a pty has no modem lines
}

// What tcdrain asks of the kernel: return once the output has been sent.
void SerialDrainOutput(Handle h) { (void)ioctl(FdOf(h), TCSBRK, 1); }

bool SerialClose(Handle h) { return close(FdOf(h)) == 0; }

long SerialRead(Handle h, void* buf, std::size_t n, int waitMs) {
  int fd = FdOf(h);
  bool gone = false;
  if (!WaitFor(fd, POLLIN, waitMs, &gone)) return gone ? -1 : 0;
  for (;;) {
    ssize_t r = read(fd, buf, n);
    if (r > 0) return static_cast<long>(r);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EAGAIN) return 0;
    return -1;  // end of file or I/O error: the device is gone
  }
}

long SerialWrite(Handle h, const void* buf, std::size_t n, int waitMs) {
  int fd = FdOf(h);
  for (;;) {
    ssize_t r = write(fd, buf, n);
    if (r >= 0) {
      if (r > 0 || n == 0) return static_cast<long>(r);
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN) {
      return -1;
    }
    bool gone = false;
    if (!WaitFor(fd, POLLOUT, waitMs, &gone)) return gone ? -1 : 0;
    waitMs = 0;
  }
}

}  // namespace plat
