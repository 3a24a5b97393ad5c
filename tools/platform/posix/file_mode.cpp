#include <sys/stat.h>

#include "platform/platform_tools.h"

namespace plat {

bool OpenToOthers(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO) & ~(S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace plat
