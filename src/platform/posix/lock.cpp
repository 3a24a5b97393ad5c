// The device lock: a file in the port folder, locked through its own open
// file description, so it is per thread and per process, and the kernel
// frees it when its holder dies.
#include "platform/platform.h"
#include "platform/posix/linux_ports.h"
#include "platform/posix/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plat {

LockHandle LockOpen(const char* name) {
  std::string dir = PortsDir();
  if (dir.empty()) return kNoLock;
  std::string path = dir + "/" + name + ".lock";
  const int fd = OpenRegularFile(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (fd < 0) return kNoLock;
  NoteLockFolder(dir);
  return fd;
}

long LockWait(LockHandle h, int timeoutMs) {
  const std::int64_t start = MonotonicMicros();
  for (;;) {
    if (flock(static_cast<int>(h), LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (MonotonicMicros() - start >= std::int64_t{timeoutMs} * 1000) return kWaitTimeout;
    SleepMs(2);
  }
}

void LockRelease(LockHandle h) { (void)flock(static_cast<int>(h), LOCK_UN); }
void LockClose(LockHandle h) {
  NoteLockFolder({});
  (void)close(static_cast<int>(h));
}

}  // namespace plat
