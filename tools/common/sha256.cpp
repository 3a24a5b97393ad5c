// Through libgcrypt, which the emulator's signatures already use on both
// platforms.
#include "common/sha256.h"

#include <gcrypt.h>

#include "common/gcrypt_start.h"

std::string Sha256Hex(std::string_view bytes) {
  StartGcrypt();
  unsigned char digest[32];
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest, bytes.data(), bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}
