// Through libgcrypt, which the emulator's signatures already use on both
// platforms.
#include "archive/sha256.h"

#include <gcrypt.h>

#include <mutex>

std::string Sha256Hex(std::string_view bytes) {
  static std::once_flag once;
  // libgcrypt wants its version check before other calls. The once_flag makes this happen a single
  // time, even when several threads hash at once.
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
  unsigned char digest[32];
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest, bytes.data(), bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The high half of each byte comes first: 0xAF gives "af".
  for (unsigned char b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}
