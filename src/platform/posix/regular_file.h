// Opens a path only when it names a regular file: a FIFO, a terminal or any
// other device put where a settings or log file should be is refused at once,
// never waited on, read or written.
#pragma once
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

// The descriptor, or -1 with errno set (EINVAL for a path that is no regular
// file). O_NONBLOCK keeps the open of a FIFO from waiting for its other end;
// on a regular file it changes nothing.
inline int OpenRegularFile(const char* path, int flags, mode_t mode = 0) {
  const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  close(fd);
  errno = EINVAL;
  return -1;
}

}  // namespace plat
