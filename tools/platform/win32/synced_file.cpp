/*
 * Wraps the Win32 file calls so that bytes reach the disk before a call returns success. Failures
 * return through one helper, which reads the last error while the file handle is still open, since
 * closing it could change that error.
 */
#include <windows.h>

#include <algorithm>

#include "tools/platform/synced_file.h"

namespace {

struct FileHandle {
  HANDLE h;
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

bool Failed(std::string* reason) {
  *reason = "Windows error " + std::to_string(GetLastError());
  return false;
}

}  // namespace

bool WriteSynced(const std::string& path, const std::string& bytes, std::string* reason) {
  FileHandle f{CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return Failed(reason);
  for (size_t done = 0; done < bytes.size();) {
    // WriteFile counts in a DWORD, so a call takes at most 1 GiB: 2.5 GiB go as 1, 1 and 0.5.
    // Empty bytes skip the loop and leave an empty file.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(f.h, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) return Failed(reason);
    done += wrote;
  }
  return FlushFileBuffers(f.h) || Failed(reason);
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* reason) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) || Failed(reason);
}

bool LinkIntoPlace(const std::string& existing, const std::string& to, std::string* reason) {
  return CreateHardLinkA(to.c_str(), existing.c_str(), nullptr) || Failed(reason);
}
