/*
 * Refuses a startup file that is missing, not regular or too large, with the reason in *error,
 * before its bytes are read.
 */
#include "hub/startup_file.h"

#include "tools/platform/platform_tools.h"

bool CheckStartupFile(const std::string& path, std::string* error) {
  tplat::FileStatus st{};
  if (!tplat::Stat(path.c_str(), &st)) {
    *error = "cannot read " + path;
    return false;
  }
  if ((st.mode & tplat::kTypeMask) != tplat::kTypeReg) {
    *error = path + " is not a regular file";
    return false;
  }
  // The limit itself still passes: 1048576 bytes are accepted, 1048577 are not.
  if (st.size > static_cast<std::int64_t>(kStartupFileLimit)) {
    *error = path + " is larger than " + std::to_string(kStartupFileLimit) + " bytes";
    return false;
  }
  return true;
}

// The size is tested again on the bytes read, as the file may have grown since the check.
bool ReadStartupFile(const std::string& path, std::string* bytes, std::string* error) {
  if (!CheckStartupFile(path, error)) return false;
  // The open refuses anything put in the file's place since the check.
  if (tplat::ReadWholeFile(path.c_str(), bytes) != tplat::ReadResult::kOk || bytes->size() > kStartupFileLimit) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}
