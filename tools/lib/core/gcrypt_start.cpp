#include "lib/core/gcrypt_start.h"

#include <gcrypt.h>

#include <mutex>

void StartGcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}
