#include <sys/stat.h>

#include "tools/platform/platform_tools.h"

namespace tplat {

// Execute bits do not count: 0640 is open, 0711 is not; a failed stat gives false.
bool OpenToOthers(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO) & ~(S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace tplat
