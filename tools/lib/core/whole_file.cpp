/*
 * Reads a regular file into memory in one go, and writes one by filling a temporary in the
 * target's own directory before moving it onto the target's name. The writer and the name test
 * share one prefix and suffix, so names are recognized only as long as both use these constants.
 */
#include "lib/core/whole_file.h"

#include "tools/platform/synced_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
constexpr char kTemporaryPrefix[] = ".tavsat-";
constexpr char kTemporarySuffix[] = ".tmp";
}  // namespace

bool IsTemporaryName(const std::string& name) {
  // sizeof counts the closing NUL, hence the minus one: 8 and 4 characters. At least one character
  // must stand between them, so ".tavsat-.tmp" is no temporary name while ".tavsat-a.tmp" is.
  const size_t pre = sizeof kTemporaryPrefix - 1, suf = sizeof kTemporarySuffix - 1;
  return name.size() > pre + suf && name.compare(0, pre, kTemporaryPrefix) == 0 &&
         name.compare(name.size() - suf, suf, kTemporarySuffix) == 0;
}

bool ReadWhole(const std::string& path, std::string* bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteThroughTemporary(const std::string& path, const std::string& bytes, std::string* error) {
  const fs::path target(path);
  const fs::path temporary =
      target.parent_path() / (kTemporaryPrefix + target.filename().string() + kTemporarySuffix);
  std::error_code ec;
  std::string reason;
  if (!WriteSynced(temporary.string(), bytes, &reason)) {
    fs::remove(temporary, ec);
    *error = "cannot write " + path + ": " + reason;
    return false;
  }
  if (MoveIntoPlace(temporary.string(), path, &reason)) return true;
  fs::remove(temporary, ec);
  *error = "cannot put " + path + " in place: " + reason;
  return false;
}
