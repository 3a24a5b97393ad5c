// Through libgcrypt, which the emulator's signatures already use on both
// platforms.
#include "common/sha256.h"

#include <gcrypt.h>

#include "common/gcrypt_start.h"
#include "common/hex.h"

std::string Sha256Hex(std::string_view bytes) {
  StartGcrypt();
  unsigned char digest[32];
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest, bytes.data(), bytes.size());
  return HexOf(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}
