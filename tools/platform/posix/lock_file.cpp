/*
 * Lets one process at a time hold a file, through flock, and leaves its id there for those turned
 * away. The lock lives as long as the descriptor given out in *held; ReleaseLockFile closes that
 * and leaves the file in place.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/platform/platform_tools.h"

namespace tplat {

bool HoldLockFile(const std::string& path, std::intptr_t* held, std::string* holder, std::string* error) {
  // No O_TRUNC, which would wipe the holder's id before the lock is won. O_CLOEXEC keeps a program
  // started later from inheriting the descriptor, and the lock with it.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept now, as pread and close may change errno.
    const int e = errno;
    char pid[32] = {};
    const ssize_t n = pread(fd, pid, sizeof pid - 1, 0);
    close(fd);
    if (e != EWOULDBLOCK) {
      *error = "cannot lock " + path + ": " + std::strerror(e);
      return false;
    }
    holder->assign(pid, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!holder->empty() && (holder->back() == '\n' || holder->back() == ' ')) holder->pop_back();
    error->clear();
    return false;
  }
  // The descriptor stays open, and so the lock held, until it is released.
  const std::string mine = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, mine.data(), mine.size(), 0) != static_cast<ssize_t>(mine.size())) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  *held = fd;
  return true;
}

void ReleaseLockFile(std::intptr_t held) {
  if (held >= 0) (void)close(static_cast<int>(held));
}

}  // namespace tplat
