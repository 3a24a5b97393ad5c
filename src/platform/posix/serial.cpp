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
#include <termios.h>
#include <unistd.h>

namespace plat {
namespace {

// COMn when the port folder holds a link of that name, else the kernel tty
// of the fixed numbering rule.
std::string ComDevicePath(int n) {
  std::string dir = PortsDir();
  if (!dir.empty()) {
    std::string link = dir + "/COM" + std::to_string(n);
    struct stat st;
    if (lstat(link.c_str(), &st) == 0) return link;
  }
  return KernelDeviceOfComNumber(n);
}

bool ParseComName(const char* name, int* n) {
  if (std::strncmp(name, "COM", 3) != 0 || name[3] == '\0') return false;
  char* end = nullptr;
  long v = std::strtol(name + 3, &end, 10);
  if (*end != '\0' || v < 1 || v > 1000000) return false;
  *n = static_cast<int>(v);
  return true;
}

std::string DevicePathOf(const char* name) {
  if (name[0] == '/') return name;
  int n = 0;
  if (ParseComName(name, &n)) return ComDevicePath(n);
  std::string dir = PortsDir();
  if (dir.empty() || std::strchr(name, '/') != nullptr) return {};
  return dir + "/" + name;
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
  std::string path = DevicePathOf(name);
  if (path.empty()) { errno = ENOENT; return OpenResult::kNotFound; }
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
  if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0) {
    int e = errno;
    close(fd);
    errno = e == 0 ? ENOTTY : e;
    return OpenResult::kFailed;
  }
  *out = fd;
  return OpenResult::kOk;
}

LineResult SerialSetLine115200_8N1(Handle h) {
  termios t{};
  if (tcgetattr(FdOf(h), &t) != 0) return LineResult::kBuildFailed;
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, B115200) != 0 || cfsetospeed(&t, B115200) != 0) return LineResult::kBuildFailed;
  return tcsetattr(FdOf(h), TCSANOW, &t) == 0 ? LineResult::kOk : LineResult::kApplyFailed;
}

bool SerialSetTimeouts(Handle h) { return fcntl(FdOf(h), F_GETFL) != -1; }

// The kernel sizes tty queues by itself; there is nothing to set.
bool SerialSetBuffers(Handle h, std::size_t, std::size_t) { return IsOpen(h); }

void SerialRaiseModemLines(Handle h) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(FdOf(h), TIOCMBIS, &bits);  // a pty has no modem lines
}

void SerialDrainOutput(Handle h) { (void)tcdrain(FdOf(h)); }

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
