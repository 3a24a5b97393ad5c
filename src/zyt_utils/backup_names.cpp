/*
 * Builds and tests each candidate name in out itself, counting up from 00 with no upper bound.
 */
#include "zyt_utils/backup_names.h"

#include <cstdio>

#include "platform/platform.h"

void ZYT_FirstFreeBackupName(const char* base, const char* ext, char* out, std::size_t outSize) {
  for (unsigned n = 0;; ++n) {
    std::snprintf(out, outSize, "%s_bkp_%02u%s", base, n, ext);
    plat::FileStatus st{};
    if (!plat::Stat(out, &st) || st.size <= 0) return;
  }
}
