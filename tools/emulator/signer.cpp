// The keys, through libgcrypt (on Linux and in the Windows build).
#include "emulator/signer.h"

#include <gcrypt.h>

#include <memory>
#include <random>

#include "lib/core/base64.h"
#include "lib/core/gcrypt_start.h"
#include "lib/core/hex.h"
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

std::string Digest(int algorithm, const std::string& bytes) {
  StartGcrypt();
  std::string digest(gcry_md_get_algo_dlen(algorithm), '\0');
  gcry_md_hash_buffer(algorithm, digest.data(), bytes.data(), bytes.size());
  return digest;
}

}  // namespace

std::string Sha1(const std::string& bytes) { return Digest(GCRY_MD_SHA1, bytes); }

std::string SignRsaSha256(const std::string& bytes, const RsaKey& k) {
  StartGcrypt();
  const Sexp key = Parse("(private-key(rsa(n #" + k.n + "#)(e #" + k.e + "#)(d #" + k.d + "#)))");
  const Sexp data = Parse("(data(flags pkcs1)(hash sha256 #" + HexOf(Sha256(bytes), kUpperHexDigits) + "#))");
  gcry_sexp_t signature = nullptr;
  if (!key || !data || gcry_pk_sign(&signature, data.get(), key.get()) != 0) return {};
  const Sexp held(signature);
  const Sexp s(gcry_sexp_find_token(held.get(), "s", 0));
  size_t length = 0;
  const char* value = s ? gcry_sexp_nth_data(s.get(), 1, &length) : nullptr;
  // The octet string is as long as the modulus, leading zeros included.
  const size_t width = (k.n.size() + 1) / 2;
  if (value == nullptr || length > width) return {};
  return std::string(width - length, '\0') + std::string(value, length);
}

RsaKey DrawDeviceKey() {
  std::random_device random;
  const auto& key = kDeviceKeys[random() % (sizeof kDeviceKeys / sizeof kDeviceKeys[0])];
  return {key[0], key[1], key[2]};
}

std::string KeyText(const RsaKey& key) { return key.empty() ? "" : key.n + ":" + key.e + ":" + key.d; }

bool ReadKeyText(const std::string& text, RsaKey* key) {
  const std::size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos) return false;
  *key = {text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)};
  for (const std::string* part : {&key->n, &key->e, &key->d})
    if (part->empty() || part->find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
  return true;
}

const RsaKey& AuthorityKey() {
  static const RsaKey key{kAuthorityModulus, kAuthorityPublicExponent, kAuthorityPrivateExponent};
  return key;
}

std::string AuthorityCertificate() {
  std::string der;
  DecodeDeviceBase64(kAuthorityCertificate, &der);
  return der;
}

const char* AuthorityCertificatePem() { return kAuthorityCertificatePem; }
