// Files and folders: status, creation, a rename that never replaces,
// removal, listing, and the platform's error texts.
#include "platform/platform.h"
#include "platform/posix/dir_entries.h"
#include "platform/posix/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// Files past 2 GiB: 32-bit builds are made with _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) >= 8, "a 64-bit off_t is needed for files past 2 GiB");

namespace plat {

bool Stat(const char* path, FileStatus* st) {
  struct stat s;
  if (stat(path, &s) != 0) return false;
  *st = {static_cast<std::int64_t>(s.st_size), static_cast<std::int64_t>(s.st_mtime),
         static_cast<unsigned>(s.st_mode)};
  return true;
}

bool StampOf(const char* path, FileStamp* stamp) {
  struct stat s;
  if (stat(path, &s) != 0) return false;
  stamp->mtime = static_cast<std::int64_t>(s.st_mtim.tv_sec);
  stamp->changedTicks = stamp->mtime * 1000000000 + s.st_mtim.tv_nsec;
  stamp->size = static_cast<std::int64_t>(s.st_size);
  stamp->identity = static_cast<std::uint64_t>(s.st_ino) ^ (static_cast<std::uint64_t>(s.st_dev) << 40);
  return true;
}

bool FolderEntriesChangedAt(const char* folder, std::int64_t* micros) {
  struct stat s;
  if (stat(folder, &s) != 0 || !S_ISDIR(s.st_mode)) return false;
  *micros = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000 + s.st_mtim.tv_nsec / 1000;
  return true;
}

// One read for a small file: a regular file's read comes back short only at
// its end.
ReadResult ReadWholeFile(const char* path, std::string* text) {
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::kMissing : ReadResult::kFailed;
  text->clear();
  char chunk[8192];
  ssize_t n = 0;
  while ((n = read(fd, chunk, sizeof chunk)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text->append(chunk, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof chunk) break;
  }
  close(fd);
  return n < 0 ? ReadResult::kFailed : ReadResult::kOk;
}

bool MakeDir(const char* path) { return mkdir(path, 0777) == 0; }

bool RenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: link fails when the target exists.
  if (link(from, to) != 0) return false;
  return unlink(from) == 0;
}

namespace {

// The file a path names: the target of a link, followed to its end.
std::string TargetOf(const char* path) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  std::free(real);
  return target;
}

ReplaceResult InPlace(const std::string& target, std::string_view text) {
  const int fd = OpenRegularFile(target.c_str(), O_WRONLY | O_NOFOLLOW);
  if (fd < 0) return ReplaceResult::kFailed;
  const bool ok = FileWrite(fd, text.data(), text.size()) && ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  return close(fd) == 0 && ok ? ReplaceResult::kOk : ReplaceResult::kFailed;
}

// The temporary file takes the old file's mode and owner; where the owner
// cannot be kept, the file is rewritten in place instead.
ReplaceResult ThroughTemporary(const std::string& target, const struct stat* old, std::string_view text) {
  const std::size_t slash = target.find_last_of('/');
  std::string temp = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".tavsat-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return ReplaceResult::kFailed;
  if (old != nullptr && (fchmod(fd, old->st_mode & 07777) != 0 || fchown(fd, old->st_uid, old->st_gid) != 0)) {
    close(fd);
    unlink(temp.c_str());
    return InPlace(target, text);
  }
  if (old == nullptr) {  // a new file gets the mode that creating it directly would give
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
  }
  bool ok = FileWrite(fd, text.data(), text.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), target.c_str()) == 0) return ReplaceResult::kOk;
  unlink(temp.c_str());
  return ReplaceResult::kFailed;
}

}  // namespace

ReplaceResult ReplaceFileContent(const char* path, std::string_view text) {
  const std::string target = TargetOf(path);
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  // Only a regular file is ever replaced: a FIFO or a device stays as it is.
  if (exists && !S_ISREG(st.st_mode)) return ReplaceResult::kFailed;
  if (exists && access(target.c_str(), W_OK) != 0) return ReplaceResult::kDenied;
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  if (access(folder.c_str(), W_OK) == 0) return ThroughTemporary(target, exists ? &st : nullptr, text);
  return exists ? InPlace(target, text) : ReplaceResult::kFailed;
}

bool RemoveFile(const char* path) { return unlink(path) == 0; }

bool RemoveTree(const char* path) {
  auto remove_one = [](const char* p, const struct stat*, int, FTW*) { return remove(p); };
  return nftw(path, remove_one, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

long FileAppendOpen(const char* path, Creation creation) {
  int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, creation == Creation::kOwnerOnly ? 0600 : 0666);
  if (fd == 0) {  // 0 means "no file" to the callers
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
  }
  return fd;
}

std::int64_t FileSize(long fd) {
  struct stat st;
  return fstat(static_cast<int>(fd), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool FileWrite(long fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = write(static_cast<int>(fd), p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool FileWriteParts(long fd, std::span<const std::string_view> parts) {
  constexpr std::size_t kMaxParts = 8;
  if (parts.size() > kMaxParts) return false;
  iovec io[kMaxParts];
  std::size_t count = 0;
  for (std::string_view part : parts)
    if (!part.empty()) io[count++] = {const_cast<char*>(part.data()), part.size()};
  for (std::size_t first = 0; first < count;) {
    const ssize_t w = writev(static_cast<int>(fd), io + first, static_cast<int>(count - first));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    // A short write goes on where it stopped.
    for (auto left = static_cast<std::size_t>(w); left > 0 && first < count;) {
      const std::size_t took = std::min(left, io[first].iov_len);
      io[first].iov_base = static_cast<char*>(io[first].iov_base) + took;
      io[first].iov_len -= took;
      left -= took;
      if (io[first].iov_len == 0) ++first;
    }
  }
  return true;
}

void FileClose(long fd) { (void)close(static_cast<int>(fd)); }

std::vector<std::string> ListFolder(const char* folder, const char* suffix) {
  std::vector<std::string> names;
  const size_t sl = std::strlen(suffix);
  ForEachDirEntry(folder, [&](const char* name) {
    const size_t nl = std::strlen(name);
    if (nl >= sl && std::strcmp(name + nl - sl, suffix) == 0) names.emplace_back(name);
  });
  return names;
}

// Linux has no common application-data folder; the archive uses its setting.
std::string CommonAppDataFolder() { return {}; }

bool IsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }

long LastError() { return errno; }

std::string ErrorText(long code) {
  char buf[256];
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  return text;
}

}  // namespace plat
