/*
 * Puts bytes on the disk and then gives them their final name. WriteSynced has to succeed before
 * MoveIntoPlace or LinkIntoPlace, or the new name could outlive the content it stands for.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/platform/synced_file.h"

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Has to follow the failed call directly, since it reads errno; a return of its result takes the
// text before ~Descriptor closes anything.
bool Failed(std::string* reason) {
  *reason = std::strerror(errno);
  return false;
}

}  // namespace

bool WriteSynced(const std::string& path, const std::string& bytes, std::string* reason) {
  Descriptor f{open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644)};
  if (f.fd < 0) return Failed(reason);
  // write may take only part of the bytes, so each round goes on from done.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(reason);
    done += static_cast<size_t>(n);
  }
  if (fsync(f.fd) != 0) return Failed(reason);
  const int fd = f.fd;
  // Taken out of f so that the descriptor is closed once, here, where an error from close is still
  // reported.
  f.fd = -1;
  return close(fd) == 0 || Failed(reason);
}

namespace {

// The folder's entry on the disk, so that a new name stays after a power cut.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  Descriptor d{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) (void)fsync(d.fd);
}

}  // namespace

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* reason) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Failed(reason);
  SyncFolderOf(to);
  return true;
}

// Unlike rename, link fails when the target exists, so nothing is replaced.
bool LinkIntoPlace(const std::string& existing, const std::string& to, std::string* reason) {
  if (link(existing.c_str(), to.c_str()) != 0) return Failed(reason);
  SyncFolderOf(to);
  return true;
}
