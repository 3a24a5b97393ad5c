/*
 * Refuses a startup file that is not regular or exceeds the limit, and otherwise reads it whole,
 * reporting a failure as false with a message in *error.
 */
#include "hub/startup_file.h"

#include "tools/platform/platform_tools.h"

bool CheckStartupFile(const std::string& path, std::string* error) {
  plat::FileStatus st{};
  if (!plat::Stat(path.c_str(), &st)) {
    *error = "cannot read " + path;
    return false;
  }
  if ((st.mode & plat::kTypeMask) != plat::kTypeReg) {
    *error = path + " is not a regular file";
    return false;
  }
  // Exactly 1048576 bytes still pass; one more is refused.
  if (st.size > static_cast<std::int64_t>(kStartupFileLimit)) {
    *error = path + " is larger than " + std::to_string(kStartupFileLimit) + " bytes";
    return false;
  }
  return true;
}

// The size is tested again on the bytes read, because the file may have grown since the check.
bool ReadStartupFile(const std::string& path, std::string* bytes, std::string* error) {
  if (!CheckStartupFile(path, error)) return false;
  // The open refuses anything put in the file's place since the check.
  if (plat::ReadWholeFile(path.c_str(), bytes) != plat::ReadResult::kOk || bytes->size() > kStartupFileLimit) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}
