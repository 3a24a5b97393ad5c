// Files and folders: status, creation, a rename that never replaces,
// removal, listing by pattern, the common application-data folder, log files
// that store each line feed as CR LF, and the system's error texts.
#include "platform/platform.h"
#include "platform/win32/file_time.h"

#include <windows.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>

namespace plat {
namespace {

// Every entry of folder that matches pattern, "." and ".." left out.
template <typename Visit>
void ForEachEntry(const std::string& folder, const char* pattern, Visit visit) {
  WIN32_FIND_DATAA found{};
  HANDLE h = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0) visit(found);
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

// A named pipe, a console or a device name (CON, NUL, COM1) opens as a
// handle of another type; only a disk file is read or written.
bool IsDiskFile(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }
bool IsDiskFile(int fd) { return IsDiskFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }

// An existing path that opens as something other than a disk file.
bool NamesNonDiskFile(const char* path) {
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool other = !IsDiskFile(h);
  CloseHandle(h);
  return other;
}

// _open, refusing whatever is no disk file; -1 then.
int OpenDiskFile(const char* path, int flags) {
  const int fd = _open(path, flags | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0 || IsDiskFile(fd)) return fd;
  _close(fd);
  SetLastError(ERROR_BAD_FILE_TYPE);
  return -1;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const unsigned chunk = n > 0x40000000 ? 0x40000000u : static_cast<unsigned>(n);
    const int w = _write(fd, p, chunk);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

bool Stat(const char* path, FileStatus* st) {
  struct _stat64 s;
  if (_stat64(path, &s) != 0) return false;
  *st = {static_cast<std::int64_t>(s.st_size), static_cast<std::int64_t>(s.st_mtime),
         static_cast<unsigned>(s.st_mode)};
  return true;
}

ReadResult ReadWholeFile(const char* path, std::string* text) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ReadResult::kMissing : ReadResult::kFailed;
  }
  if (!IsDiskFile(h)) {
    CloseHandle(h);
    return ReadResult::kFailed;
  }
  text->clear();
  char chunk[8192];
  DWORD got = 0;
  bool ok = true;
  // A disk file's short read is its end: no read is spent to learn it.
  while ((ok = ReadFile(h, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0) {
    text->append(chunk, got);
    if (got < sizeof chunk) break;
  }
  CloseHandle(h);
  return ok ? ReadResult::kOk : ReadResult::kFailed;
}

// Without opening the file, which the file's index would need: its write
// time to 100 ns and its size. (Its creation time is no identity: a file
// renamed into the name of one just removed takes the old one's.)
bool StampOf(const char* path, FileStamp* stamp) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &d)) return false;
  stamp->changedTicks = UnixTicksOf(d.ftLastWriteTime);
  stamp->mtime = stamp->changedTicks / 10000000;
  stamp->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
  stamp->identity = 0;
  return true;
}

bool FolderEntriesChangedAt(const char* folder, std::int64_t* micros) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExA(folder, GetFileExInfoStandard, &d) || !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  *micros = UnixTicksOf(d.ftLastWriteTime) / 10;
  return true;
}

bool MakeDir(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

bool RenameNoReplace(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

namespace {

bool WriteHandle(HANDLE h, std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0) {
    DWORD put = 0;
    const DWORD chunk = n > 0x40000000 ? 0x40000000u : static_cast<DWORD>(n);
    if (!WriteFile(h, p, chunk, &put, nullptr) || put == 0) return false;
    p += put;
    n -= put;
  }
  return true;
}

ReplaceResult InPlace(const char* path, std::string_view text) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ReplaceResult::kFailed;
  const bool ok = IsDiskFile(h) && WriteHandle(h, text) && SetEndOfFile(h);
  return CloseHandle(h) && ok ? ReplaceResult::kOk : ReplaceResult::kFailed;
}

}  // namespace

ReplaceResult ReplaceFileContent(const char* path, std::string_view text) {
  const DWORD attributes = GetFileAttributesA(path);
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (NamesNonDiskFile(path)) return ReplaceResult::kFailed;
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return ReplaceResult::kDenied;
  // A new name beside the file, created only if nobody made it first.
  const std::string base = path;
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    const std::string temp = base + ".tavsat-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount() + attempt);
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return exists ? InPlace(path, text) : ReplaceResult::kFailed;
    }
    const bool ok = IsDiskFile(h) && WriteHandle(h, text) && FlushFileBuffers(h);
    if (CloseHandle(h) && ok && MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return ReplaceResult::kOk;
    DeleteFileA(temp.c_str());
    return ReplaceResult::kFailed;
  }
  return ReplaceResult::kFailed;
}

bool RemoveFile(const char* path) { return DeleteFileA(path) != 0; }

bool RemoveTree(const char* path) {
  const std::string folder = path;
  ForEachEntry(folder, "*", [&](const WIN32_FIND_DATAA& e) {
    const std::string child = folder + "\\" + e.cFileName;
    if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      (void)RemoveTree(child.c_str());
    else
      (void)DeleteFileA(child.c_str());
  });
  return RemoveDirectoryA(path) != 0;
}

// Binary on disk, with the text-mode line breaks made here: a write then
// reports exactly the caller's bytes.
// On Windows a new file takes its folder's access rights either way.
long FileAppendOpen(const char* path, Creation) {
  int fd = OpenDiskFile(path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY);
  if (fd == 0) {  // 0 means "no file" to the callers
    const int moved = _dup(fd);
    _close(fd);
    fd = moved;
  }
  return fd;
}

std::int64_t FileSize(long fd) { return _filelengthi64(static_cast<int>(fd)); }

namespace {

// Text written with its line ends as CR LF, in as few writes as the text
// allows: short pieces gather in the buffer, a long run goes out as it stands.
class CrLfWriter {
 public:
  explicit CrLfWriter(int fd) : fd_(fd) {}

  bool Add(const char* p, std::size_t n) {
    const char* end = p + n;
    while (p < end) {
      const char* lf = FindByte(p, static_cast<std::size_t>(end - p), '\n');
      const char* stop = lf ? lf : end;
      if (!Put(p, static_cast<std::size_t>(stop - p))) return false;
      if (lf == nullptr) break;
      if (!Put(kLineBreak, 2)) return false;
      p = lf + 1;
    }
    return true;
  }
  bool Flush() {
    const bool ok = WriteAll(fd_, buf_, used_);
    used_ = 0;
    return ok;
  }

 private:
  bool Put(const char* p, std::size_t n) {
    if (used_ + n > sizeof buf_ && !Flush()) return false;
    if (n > sizeof buf_) return WriteAll(fd_, p, n);
    std::memcpy(buf_ + used_, p, n);
    used_ += n;
    return true;
  }

  int fd_;
  char buf_[8192];
  std::size_t used_ = 0;
};

}  // namespace

bool FileWrite(long fd, const void* data, std::size_t n) {
  CrLfWriter w(static_cast<int>(fd));
  return w.Add(static_cast<const char*>(data), n) && w.Flush();
}

bool FileWriteParts(long fd, std::span<const std::string_view> parts) {
  CrLfWriter w(static_cast<int>(fd));
  for (std::string_view part : parts)
    if (!w.Add(part.data(), part.size())) return false;
  return w.Flush();
}

void FileClose(long fd) { (void)_close(static_cast<int>(fd)); }

std::vector<std::string> ListFolder(const char* folder, const char* suffix) {
  std::vector<std::string> names;
  const std::size_t sl = std::strlen(suffix);
  const std::string pattern = std::string("*") + suffix;
  ForEachEntry(folder, pattern.c_str(), [&](const WIN32_FIND_DATAA& e) {
    // The pattern also matches short 8.3 names; the whole name must end so.
    const std::size_t nl = std::strlen(e.cFileName);
    if (nl >= sl && std::strcmp(e.cFileName + nl - sl, suffix) == 0) names.emplace_back(e.cFileName);
  });
  return names;
}

// The current path of the folder (flags 0): the same folder on Windows, and
// the value that Wine accepts.
std::string CommonAppDataFolder() {
  char path[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
  return path;
}

bool IsAbsolutePath(const char* path) { return path != nullptr && std::strchr(path, ':') != nullptr; }

long LastError() { return static_cast<long>(GetLastError()); }

std::string ErrorText(long code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                 reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  return out;
}

}  // namespace plat
