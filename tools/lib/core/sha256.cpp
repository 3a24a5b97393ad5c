// Through libgcrypt, which the emulator's signatures already use on both
// platforms.
#include "lib/core/sha256.h"

#include <gcrypt.h>

#include "lib/core/gcrypt_start.h"
#include "lib/core/hex.h"

std::string Sha256(std::string_view bytes) {
  StartGcrypt();
  std::string digest(32, '\0');
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string Sha256Hex(std::string_view bytes) { return HexOf(Sha256(bytes)); }
