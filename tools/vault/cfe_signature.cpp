/*
 * Checks the XML signature of a coupon against the certificate inside the same document and
 * returns the first problem found as text, or an empty string. SignatureProblem parses the XML and
 * Check walks it: the hash of canonical infCFe must equal the digest in SignedInfo, and the
 * signature over canonical SignedInfo must hold for the certificate's key, which ties infCFe to
 * that key. Node pointers belong to the parsed document and last as long as it does. The parser
 * context and the keys already read are kept per thread, so threads can verify at once without
 * sharing them.
 */
#include "vault/cfe_signature.h"

#include <gcrypt.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/x509.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/base64.h"
#include "common/gcrypt_start.h"

namespace {

constexpr char kDsig[] = "http://www.w3.org/2000/09/xmldsig#";
constexpr char kC14n[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr char kEnveloped[] = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr char kSha256[] = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr char kRsaSha256[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ContextFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A null ns asks for an element in no namespace, not in any: infCFe is looked up this way, while
// the signature's elements need kDsig.
bool Named(const xmlNode* n, const char* name, const char* ns) {
  if (n == nullptr || n->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(n->name), name) != 0)
    return false;
  const char* uri = n->ns != nullptr ? reinterpret_cast<const char*>(n->ns->href) : nullptr;
  return ns == nullptr ? uri == nullptr : uri != nullptr && std::strcmp(uri, ns) == 0;
}

// The element children of n, in order.
std::vector<const xmlNode*> Elements(const xmlNode* n) {
  std::vector<const xmlNode*> out;
  for (const xmlNode* c = n->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.push_back(c);
  return out;
}

const xmlNode* Child(const xmlNode* n, const char* name, const char* ns) {
  for (const xmlNode* c : Elements(n))
    if (Named(c, name, ns)) return c;
  return nullptr;
}

std::string Attr(const xmlNode* n, const char* name) {
  for (const xmlAttr* a = n->properties; a != nullptr; a = a->next)
    if (a->ns == nullptr && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0 && a->children != nullptr)
      return reinterpret_cast<const char*>(a->children->content);
  return {};
}

std::string Content(const xmlNode* n) {
  // xmlNodeGetContent returns a copy that the caller must free, hence the std::string made before
  // xmlFree.
  xmlChar* c = xmlNodeGetContent(n);
  std::string out = c != nullptr ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return out;
}

bool Algorithm(const xmlNode* n, const char* uri) { return n != nullptr && Attr(n, "Algorithm") == uri; }

// Whether node lies in the subtree of the apex (its attributes and
// namespace nodes with it).
int InSubtree(void* apex, xmlNodePtr node, xmlNodePtr parent) {
  // A namespace node is an xmlNs, which has no parent pointer to climb, so the walk starts at the
  // element libxml2 passes as parent; attributes go the same way.
  const xmlNode* at = node != nullptr && node->type != XML_NAMESPACE_DECL && node->type != XML_ATTRIBUTE_NODE ? node : parent;
  for (; at != nullptr; at = at->parent)
    if (at == apex) return 1;
  return 0;
}

// The element's canonical form (C14N 1.0 without comments) as a document subset.
bool Canonical(xmlDoc* doc, const xmlNode* apex, std::string* out) {
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
  if (buffer == nullptr) return false;
  // The element is not cut out of the document, because C14N 1.0 writes the namespaces inherited
  // from ancestors on the apex: SignedInfo gets an xmlns declared on Signature, and the signed
  // bytes include it.
  const int n = xmlC14NExecute(doc, InSubtree, const_cast<xmlNode*>(apex), XML_C14N_1_0, nullptr, 0, buffer);
  const bool ok = n >= 0;
  if (ok) out->assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)), xmlOutputBufferGetSize(buffer));
  xmlOutputBufferClose(buffer);
  return ok;
}

// The digest is 32 raw bytes, not hex, so it compares directly with the decoded DigestValue.
std::string Sha256(const std::string& bytes) {
  std::string digest(32, '\0');
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
  return digest;
}

struct SexpFree {
  void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpFree>;

// The big-endian bytes of one of the RSA key's numbers.
std::string KeyNumber(const EVP_PKEY* key, const char* name) {
  // With n null, OpenSSL allocates the number, and it has to be freed here. PublicKeyOf takes an
  // empty result as failure.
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
// Each thread keeps the keys it has read: a device signs all its coupons
// with one certificate.
gcry_sexp_t PublicKeyOf(const std::string& der) {
  // The key stays owned by the map: the pointer returned is good until a later call on this thread
  // clears the map, so use it at once and do not release it.
  thread_local std::map<std::string, Sexp> seen;
  if (const auto it = seen.find(der); it != seen.end()) return it->second.get();
  // d2i_X509 moves the pointer it is given, hence the separate p.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert == nullptr) return nullptr;
  // X509_get_pubkey returns a reference of its own, so the certificate can go at once.
  Pkey key(X509_get_pubkey(cert));
  X509_free(cert);
  if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  const std::string n = KeyNumber(key.get(), OSSL_PKEY_PARAM_RSA_N), e = KeyNumber(key.get(), OSSL_PKEY_PARAM_RSA_E);
  gcry_sexp_t sexp = nullptr;
  if (n.empty() || e.empty() ||
      gcry_sexp_build(&sexp, nullptr, "(public-key(rsa(n %b)(e %b)))", static_cast<int>(n.size()), n.data(),
                      static_cast<int>(e.size()), e.data()) != 0)
    return nullptr;
  // The bound limits memory when a thread meets many certificates; keys dropped here are read
  // again when needed.
  if (seen.size() >= 4096) seen.clear();
  return seen.emplace(der, Sexp(sexp)).first->second.get();
}

bool RsaSha256Holds(gcry_sexp_t key, const std::string& signedBytes, const std::string& signature) {
  const std::string digest = Sha256(signedBytes);
  gcry_sexp_t data = nullptr, sig = nullptr;
  // With the pkcs1 flag and the hash named, libgcrypt builds the PKCS #1 v1.5 block itself, so it
  // gets the digest and not the message.
  if (gcry_sexp_build(&data, nullptr, "(data(flags pkcs1)(hash sha256 %b))", static_cast<int>(digest.size()),
                      digest.data()) != 0)
    return false;
  const Sexp dataHeld(data);
  if (gcry_sexp_build(&sig, nullptr, "(sig-val(rsa(s %b)))", static_cast<int>(signature.size()), signature.data()) != 0)
    return false;
  const Sexp sigHeld(sig);
  // Any error counts as a signature that does not hold, not just a mismatch.
  return gcry_pk_verify(sig, data, key) == 0;
}

// The transforms of the reference: the enveloped signature (optional) and C14N.
bool TransformsAccepted(const xmlNode* reference) {
  const xmlNode* transforms = Child(reference, "Transforms", kDsig);
  // No transforms, or the enveloped one alone, are accepted as well: XML Signature then applies
  // C14N 1.0 by default, which is what Canonical does.
  if (transforms == nullptr) return true;
  std::vector<const xmlNode*> list = Elements(transforms);
  if (!list.empty() && Algorithm(list.front(), kEnveloped)) list.erase(list.begin());
  return list.empty() || (list.size() == 1 && Named(list[0], "Transform", kDsig) && Algorithm(list[0], kC14n));
}

std::string Check(xmlDoc* doc) {
  const xmlNode* root = xmlDocGetRootElement(doc);
  // Both are taken as children of the root, so Signature lies beside infCFe and the enveloped
  // transform has nothing to remove from it; that is why none is carried out.
  const xmlNode* inf = root != nullptr ? Child(root, "infCFe", nullptr) : nullptr;
  const xmlNode* signature = root != nullptr ? Child(root, "Signature", kDsig) : nullptr;
  if (inf == nullptr) return "no infCFe to verify";
  if (signature == nullptr) return "not signed (no Signature)";
  const xmlNode* signedInfo = Child(signature, "SignedInfo", kDsig);
  if (signedInfo == nullptr) return "the signature has no SignedInfo";
  if (!Algorithm(Child(signedInfo, "CanonicalizationMethod", kDsig), kC14n))
    return "the signature's canonicalization is not C14N 1.0";
  if (!Algorithm(Child(signedInfo, "SignatureMethod", kDsig), kRsaSha256)) return "the signature is not RSA-SHA256";
  std::vector<const xmlNode*> references;
  for (const xmlNode* c : Elements(signedInfo))
    if (Named(c, "Reference", kDsig)) references.push_back(c);
  if (references.size() != 1) return "the signature has not exactly one reference";
  const xmlNode* reference = references[0];
  const std::string id = Attr(inf, "Id");
  // An Id of CFe123 needs the URI #CFe123. This ties the digest to the very element that is hashed
  // below.
  if (id.empty() || Attr(reference, "URI") != "#" + id) return "the signature does not refer to infCFe";
  if (!TransformsAccepted(reference)) return "the reference's transforms are not the enveloped signature and C14N";
  if (!Algorithm(Child(reference, "DigestMethod", kDsig), kSha256)) return "the reference's digest is not SHA-256";
  std::string expected, value, der, canonical;
  const xmlNode* digest = Child(reference, "DigestValue", kDsig);
  const xmlNode* signatureValue = Child(signature, "SignatureValue", kDsig);
  const xmlNode* x509 = Child(signature, "KeyInfo", kDsig);
  x509 = x509 != nullptr ? Child(x509, "X509Data", kDsig) : nullptr;
  x509 = x509 != nullptr ? Child(x509, "X509Certificate", kDsig) : nullptr;
  if (digest == nullptr || !DecodeDeviceBase64(Content(digest), &expected)) return "the digest is missing or not Base64";
  if (signatureValue == nullptr || !DecodeDeviceBase64(Content(signatureValue), &value))
    return "the signature value is missing or not Base64";
  if (x509 == nullptr || !DecodeDeviceBase64(Content(x509), &der)) return "the document carries no certificate";
  if (!Canonical(doc, inf, &canonical)) return "infCFe cannot be canonicalized";
  // A matching digest alone says nothing of the key: DigestValue counts because it lies inside
  // SignedInfo, whose signature is checked next. Both steps are needed.
  if (Sha256(canonical) != expected) return "infCFe is not what was signed (its digest differs)";
  gcry_sexp_t key = PublicKeyOf(der);
  if (key == nullptr) return "the certificate is not an X.509 certificate of an RSA key";
  if (!Canonical(doc, signedInfo, &canonical)) return "SignedInfo cannot be canonicalized";
  if (!RsaSha256Holds(key, canonical, value)) return "the signature does not hold for the certificate in the document";
  return {};
}

}  // namespace

std::string SignatureProblem(const std::string& xml) {
  // libgcrypt has to be initialised before the hashing and verifying that Check does.
  StartGcrypt();
  // One parser context a thread, and trees that keep no share of its
  // dictionary: libxml2 makes, shares and frees dictionaries under one lock
  // for the whole process. No network, no entities expanded.
  thread_local std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) return "out of memory";
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlCtxtReadMemory(ctxt.get(), xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT));
  if (!doc) return "malformed XML";
  // A DTD can add default attributes and entities, so the tree hashed would depend on more than
  // the elements themselves.
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) return "the document has a DTD";
  return Check(doc.get());
}
