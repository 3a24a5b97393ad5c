// What the tests need of Windows beside the library: scratch folders, the
// working folder, the environment and file times.
#include "support/scratch_system.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace scratch {

std::string MakeTempDir(const char* prefix) {
  char base[MAX_PATH] = {};
  if (GetTempPathA(sizeof base, base) == 0) return {};
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string dir = std::string(base) + prefix + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool ChangeDir(const char* path) { return SetCurrentDirectoryA(path) != 0; }

std::string CurrentDir() {
  char buf[MAX_PATH] = {};
  return GetCurrentDirectoryA(sizeof buf, buf) ? buf : "";
}

// Both the process environment and the C library's copy that getenv reads.
void SetEnv(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
  _putenv_s(name, value);
}

bool SetFileMTime(const char* path, std::int64_t mtime) {
  HANDLE h = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::int64_t ticks = mtime * 10000000 + 116444736000000000LL;
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
  return ok != 0;
}

// Windows has no limit on the size of a process's files.
bool LimitFileSize(std::int64_t) { return false; }

}  // namespace scratch
