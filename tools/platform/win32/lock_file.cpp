/*
 * Keeps a lock file open for one process at a time, with the holder's process id inside.
 * HoldLockFile hands the open handle to its caller as an integer, and ReleaseLockFile closes it.
 */
#include <windows.h>

#include "tools/platform/platform_tools.h"

namespace tplat {

// Opened without sharing its writing, the file is held until the process
// ends; another process may still read the id written in it.
bool HoldLockFile(const std::string& path, std::intptr_t* held, std::string* holder, std::string* error) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e != ERROR_SHARING_VIOLATION) {
      *error = "cannot open " + path + ": " + plat::ErrorText(static_cast<long>(e));
      return false;
    }
    // An empty error with a false result tells the caller that the file is held by another; holder
    // stays empty when the id cannot be read.
    error->clear();
    holder->clear();
    // Sharing must allow writing, as the holder has the file open for that; otherwise this open
    // would fail too.
    HANDLE r = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (r == INVALID_HANDLE_VALUE) return false;
    char pid[32] = {};
    DWORD got = 0;
    if (ReadFile(r, pid, sizeof pid - 1, &got, nullptr)) holder->assign(pid, got);
    CloseHandle(r);
    while (!holder->empty() && (holder->back() == '\n' || holder->back() == '\r')) holder->pop_back();
    return false;
  }
  const std::string mine = std::to_string(GetCurrentProcessId()) + "\r\n";
  DWORD wrote = 0;
  // The file pointer is still at 0, so SetEndOfFile drops an id left by an earlier holder before
  // the new one is written.
  if (!SetEndOfFile(h) || !WriteFile(h, mine.data(), static_cast<DWORD>(mine.size()), &wrote, nullptr) ||
      wrote != mine.size()) {
    *error = "cannot write " + path + ": " + plat::ErrorText(plat::LastError());
    CloseHandle(h);
    return false;
  }
  *held = reinterpret_cast<std::intptr_t>(h);
  return true;
}

void ReleaseLockFile(std::intptr_t held) {
  if (held != -1) CloseHandle(reinterpret_cast<HANDLE>(held));
}

}  // namespace tplat
