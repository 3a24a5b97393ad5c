/*
 * Checks a coupon's XML signature in steps: the declared algorithms and the single reference, then
 * the digest of the canonical infCFe, then the RSA value over the canonical SignedInfo. The digest
 * ties infCFe to SignedInfo and the RSA value ties SignedInfo to the key, so neither test is
 * enough alone. The key comes from the certificate inside the document and is kept for the whole
 * process. Whether that certificate deserves trust is not decided here.
 */
#include "lib/custody/cfe_signature.h"

#include <gcrypt.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "lib/core/base64.h"
#include "lib/core/gcrypt_start.h"
#include "lib/core/sha256.h"
#include "lib/custody/once_each.h"
#include "lib/xml/xml_canonical.h"

namespace {

constexpr char kC14n[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr char kEnveloped[] = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr char kSha256[] = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr char kRsaSha256[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Passes null through, so lookups can be nested and one null test at the end covers an element
// missing at any depth.
const XmlElement* Child(const XmlElement* n, std::string_view name) { return n != nullptr ? n->child(name, kXmlDsig) : nullptr; }

// A missing element counts as a wrong algorithm, so callers need no null test of their own.
bool Algorithm(const XmlElement* n, const char* uri) { return n != nullptr && n->attribute("Algorithm") == uri; }


struct SexpFree {
  void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpFree>;

// The big-endian bytes of one of the RSA key's numbers.
std::string KeyNumber(const EVP_PKEY* key, const char* name) {
  // Starting from null makes OpenSSL allocate the number, which is why it is freed here. The empty
  // string returned on failure makes ReadPublicKey give up.
  BIGNUM* n = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &n) != 1) return {};
  std::string bytes(BN_num_bytes(n), '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(n);
  return bytes;
}

// The RSA public key of a DER certificate, for libgcrypt: OpenSSL reads the
// certificate, libgcrypt verifies, since OpenSSL 3 takes a lock shared by
// every thread on each verification and stalls a verifier on many cores.
// Each certificate's key is read once for the process.
struct PublicKey {
  Sexp sexp;
};

std::unique_ptr<PublicKey> ReadPublicKey(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert == nullptr) return nullptr;
  Pkey key(X509_get_pubkey(cert));
  X509_free(cert);
  if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  const std::string n = KeyNumber(key.get(), OSSL_PKEY_PARAM_RSA_N), e = KeyNumber(key.get(), OSSL_PKEY_PARAM_RSA_E);
  gcry_sexp_t sexp = nullptr;
  // Each %b takes an int length and then a pointer. The expression holds its own copy of the
  // bytes, so n and e may go when the function returns.
  if (n.empty() || e.empty() ||
      gcry_sexp_build(&sexp, nullptr, "(public-key(rsa(n %b)(e %b)))", static_cast<int>(n.size()), n.data(),
                      static_cast<int>(e.size()), e.data()) != 0)
    return nullptr;
  return std::make_unique<PublicKey>(PublicKey{Sexp(sexp)});
}

// The cache keeps ownership of the expression, so callers must not release it. A certificate that
// yields no key is remembered as null and is not parsed again.
gcry_sexp_t PublicKeyOf(const std::string& der) {
  static const OnceEach<PublicKey> keys;
  const PublicKey* key = keys.Get(der, [&] { return ReadPublicKey(der); });
  return key != nullptr ? key->sexp.get() : nullptr;
}

// With the pkcs1 flag libgcrypt builds the padding and the hash identifier itself, so it is given
// the digest alone.
bool RsaSha256Holds(gcry_sexp_t key, const std::string& signedBytes, const std::string& signature) {
  const std::string digest = Sha256(signedBytes);
  gcry_sexp_t data = nullptr, sig = nullptr;
  if (gcry_sexp_build(&data, nullptr, "(data(flags pkcs1)(hash sha256 %b))", static_cast<int>(digest.size()),
                      digest.data()) != 0)
    return false;
  // Held at once, so that the return below frees data when building the second expression fails.
  const Sexp dataHeld(data);
  if (gcry_sexp_build(&sig, nullptr, "(sig-val(rsa(s %b)))", static_cast<int>(signature.size()), signature.data()) != 0)
    return false;
  const Sexp sigHeld(sig);
  return gcry_pk_verify(sig, data, key) == 0;
}

// The transforms of the reference: the enveloped signature (optional) and C14N.
bool TransformsAccepted(const XmlElement* reference) {
  const XmlElement* transforms = Child(reference, "Transforms");
  if (transforms == nullptr) return true;
  // Order matters: the enveloped signature may only come first and C14N only after it. A list with
  // C14N first and anything behind it keeps two entries and is refused, while an empty list
  // passes.
  std::vector<const XmlElement*> list = transforms->children();
  if (!list.empty() && Algorithm(list.front(), kEnveloped)) list.erase(list.begin());
  return list.empty() || (list.size() == 1 && list[0]->local == "Transform" && list[0]->ns == kXmlDsig &&
                          Algorithm(list[0], kC14n));
}

}  // namespace

std::string SignatureProblem(const CouponDocument& d, std::string* certificate) {
  // libgcrypt has to be initialized before it is used, so this comes ahead of every check.
  StartGcrypt();
  const XmlElement* inf = d.infCFe;
  const XmlElement* signature = d.signature;
  if (inf == nullptr) return "no infCFe to verify";
  if (signature == nullptr) return "not signed (no Signature)";
  const XmlElement* signedInfo = Child(signature, "SignedInfo");
  if (signedInfo == nullptr) return "the signature has no SignedInfo";
  if (!Algorithm(Child(signedInfo, "CanonicalizationMethod"), kC14n))
    return "the signature's canonicalization is not C14N 1.0";
  if (!Algorithm(Child(signedInfo, "SignatureMethod"), kRsaSha256)) return "the signature is not RSA-SHA256";
  const std::vector<const XmlElement*> references = signedInfo->all("Reference", kXmlDsig);
  // With a single reference there is no doubt which element the digest below belongs to.
  if (references.size() != 1) return "the signature has not exactly one reference";
  const XmlElement* reference = references[0];
  const std::string id = inf->attribute("Id"), uri = reference->attribute("URI");
  // An Id of "CFe123" needs the URI "#CFe123". An empty Id is refused first, since a bare "#"
  // would otherwise match it.
  if (id.empty() || uri != "#" + id) return "the signature refers to \"" + uri + "\", not to the infCFe " + id;
  if (!TransformsAccepted(reference)) return "the reference's transforms are not the enveloped signature and C14N";
  if (!Algorithm(Child(reference, "DigestMethod"), kSha256)) return "the reference's digest is not SHA-256";
  std::string expected, value, der, canonical, why;
  const XmlElement* digest = Child(reference, "DigestValue");
  const XmlElement* signatureValue = Child(signature, "SignatureValue");
  const XmlElement* x509 = Child(Child(Child(signature, "KeyInfo"), "X509Data"), "X509Certificate");
  if (digest == nullptr || !DecodeDeviceBase64(std::string(digest->text), &expected)) return "the digest is missing or not Base64";
  if (signatureValue == nullptr || !DecodeDeviceBase64(std::string(signatureValue->text), &value))
    return "the signature value is missing or not Base64";
  if (x509 == nullptr || !DecodeDeviceBase64(std::string(x509->text), &der)) return "the document carries no certificate";
  // Handed over before the digest and the RSA value are tested, so a caller may hold a certificate
  // although a problem is returned; only an empty result vouches for it.
  if (certificate != nullptr) *certificate = der;
  if (!CanonicalXml(*inf, &canonical, &why)) return "infCFe cannot be canonicalized: " + why;
  if (Sha256(canonical) != expected) return "infCFe is not what was signed (its digest differs)";
  gcry_sexp_t key = PublicKeyOf(der);
  if (key == nullptr) return "the certificate is not an X.509 certificate of an RSA key";
  // The RSA value covers SignedInfo, not infCFe, so canonical is filled anew; infCFe is covered
  // through the digest that SignedInfo carries.
  if (!CanonicalXml(*signedInfo, &canonical, &why)) return "SignedInfo cannot be canonicalized: " + why;
  if (!RsaSha256Holds(key, canonical, value)) return "the signature does not hold for the certificate in the document";
  return {};
}
