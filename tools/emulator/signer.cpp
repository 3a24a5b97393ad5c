// The signing key, through libgcrypt (on Linux and in the Windows build).
#include "emulator/signer.h"

#include <gcrypt.h>

#include <memory>

#include "common/gcrypt_start.h"
#include "common/hex.h"
#include "emulator_signer.inc"

namespace {

struct SexpFree {
  void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpFree>;

// Gives an owned expression, or null when libgcrypt can't parse the text. The final 1 lets it
// accept the readable notation with its #hex# values as well as the canonical one.
Sexp Parse(const std::string& text) {
  gcry_sexp_t s = nullptr;
  if (gcry_sexp_new(&s, text.data(), text.size(), 1) != 0) return nullptr;
  return Sexp(s);
}

}  // namespace

std::string Sha256(const std::string& bytes) {
  StartGcrypt();
  std::string digest(32, '\0');
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string SignRsaSha256(const std::string& bytes) {
  StartGcrypt();
  const Sexp key = Parse(std::string("(private-key(rsa(n #") + kSignerModulus + "#)(e #" + kSignerPublicExponent +
                         "#)(d #" + kSignerPrivateExponent + "#)))");
  // The bytes are hashed here first; libgcrypt then only builds the PKCS #1 block around the
  // finished digest and applies the key.
  const Sexp data = Parse("(data(flags pkcs1)(hash sha256 #" + HexOf(Sha256(bytes), kUpperHexDigits) + "#))");
  gcry_sexp_t signature = nullptr;
  if (!key || !data || gcry_pk_sign(&signature, data.get(), key.get()) != 0) return {};
  // Owned from here on, so both returns below release the signature.
  const Sexp held(signature);
  const Sexp s(gcry_sexp_find_token(held.get(), "s", 0));
  size_t length = 0;
  const char* value = s ? gcry_sexp_nth_data(s.get(), 1, &length) : nullptr;
  // The octet string is as long as the modulus, leading zeros included.
  const size_t width = sizeof kSignerModulus / 2;
  if (value == nullptr || length > width) return {};
  return std::string(width - length, '\0') + std::string(value, length);
}

const char* SignerCertificateBase64() { return kSignerCertificate; }
const char* SignerCertificatePem() { return kSignerCertificatePem; }
