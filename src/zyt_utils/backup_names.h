// The names that a log moves to when it outgrows its limit. The trace log
// takes them too, so they trace nothing and read no setting.
#pragma once

#include <cstddef>

// First "<base>_bkp_NN<ext>" whose file is missing or empty.
void ZYT_FirstFreeBackupName(const char* base, const char* ext, char* out, std::size_t outSize);
