// libgcrypt is set up once in a process, before its first use, by whichever
// tool needs it first (the archive's hashes, the emulator's signatures).
#pragma once

void StartGcrypt();
