/*
 * Builds fiscal documents as text, signs them and lays them out as an export folder. The document
 * text is written directly in canonical form, so the bytes that are hashed are the bytes that end
 * up in the file and no XML library is needed. One device key makes every signature; what varies
 * is the certificate put beside it, which is made once per kind, shop and serial and then kept. A
 * signer therefore has to be constructed, and its ok() checked, before documents are asked of it,
 * while keys, file names and folders need no signer.
 */
#include "support/signed_coupons.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "lib/kept/manifest.h"
#include "lib/core/sha256.h"

namespace {

// Zeros go in front up to width, so 7 in width 6 gives "000007". A number that is already wider is
// kept whole, not cut, and would shift every later field of a key.
std::string Padded(int n, std::size_t width) {
  std::string s = std::to_string(n);
  return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

// EVP_EncodeBlock writes four characters for every three bytes begun, without line breaks, and
// then a NUL. The extra byte in the buffer is for that NUL and the resize drops it: 32 bytes need
// 45 and leave 44 characters.
std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

// The raw 32 bytes, not hex: callers pass them through Base64, as XML signatures carry digests.
std::string Sha256Bytes(const std::string& text) {
  std::string digest(32, '\0');
  EVP_Digest(text.data(), text.size(), reinterpret_cast<unsigned char*>(digest.data()), nullptr, EVP_sha256(), nullptr);
  return digest;
}

// infCFe as C14N writes it: attributes in order, no empty-element tags.
std::string InfCfe(const MadeCoupon& c, const std::string& key) {
  // Positions in the 44-digit key: the code is at 37 to 42 and the check digit at 43. A key given
  // in the coupon must be that long as well, since substr throws when its start lies beyond the
  // end.
  const std::string ide = "<ide><cUF>35</cUF><cNF>" + key.substr(37, 6) + "</cNF><mod>59</mod><nserieSAT>" + c.serial +
                          "</nserieSAT><nCFe>" + Padded(c.number, 6) + "</nCFe><dEmi>" + c.day + "</dEmi><hEmi>" + c.time +
                          "</hEmi><cDV>" + key.substr(43) + "</cDV><tpAmb>1</tpAmb><CNPJ>16716114000172</CNPJ>"
                          "<signAC>ASSINATURA DO AC</signAC><assinaturaQRCODE>" +
                          Base64(Sha256Bytes(key + c.total)) + "</assinaturaQRCODE><numeroCaixa>001</numeroCaixa></ide>";
  const std::string emit = "<emit><CNPJ>" + c.cnpj + "</CNPJ><xNome>LOJA " + c.cnpj.substr(0, 8) +
                           " LTDA</xNome><enderEmit><xLgr>AV. PAULISTA</xLgr><nro>1000</nro><xBairro>BELA VISTA</xBairro>"
                           "<xMun>SAO PAULO</xMun><CEP>01310100</CEP></enderEmit><IE>562377111111</IE>"
                           "<cRegTrib>1</cRegTrib></emit>";
  const std::string dest = c.buyer.empty() ? "<dest></dest>" : "<dest><CPF>" + c.buyer + "</CPF></dest>";
  // C14N sorts attributes by character code, capitals first, hence Id, chCanc, versao. A new
  // attribute must go in at its sorted place, or a verifier that canonicalizes the document gets
  // another digest.
  if (!c.cancels.empty())
    return "<infCFe Id=\"CFe" + key + "\" chCanc=\"CFe" + c.cancels + "\" versao=\"0.07\"><dEmi>" + c.day +
           "</dEmi><hEmi>" + c.time + "</hEmi>" + ide + emit + dest + "<total><vCFe>" + c.total + "</vCFe></total></infCFe>";
  return "<infCFe Id=\"CFe" + key + "\" versao=\"0.07\" versaoDadosEnt=\"0.07\" versaoSB=\"010000\">" + ide + emit + dest +
         "<det nItem=\"1\"><prod><cProd>7891000100000</cProd><xProd>PAO FRANCES</xProd><NCM>19052090</NCM>"
         "<CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vUnCom>" + c.total + "</vUnCom><vProd>" + c.total +
         "</vProd><indRegra>A</indRegra><vItem>" + c.total + "</vItem></prod><imposto><ICMS><ICMSSN102><Orig>0</Orig>"
         "<CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto></det><total><ICMSTot><vICMS>0.00</vICMS><vProd>" + c.total +
         "</vProd><vDesc>0.00</vDesc></ICMSTot><vCFe>" + c.total + "</vCFe></total><pgto><MP><cMP>01</cMP><vMP>" +
         c.total + "</vMP></MP><vTroco>0.00</vTroco></pgto></infCFe>";
}

// The same element in two spellings. Canonicalized on its own, SignedInfo carries the namespace it
// inherits from Signature, so the signed bytes need xmlns; inside the document the parent already
// declares it. Apart from that the two must stay identical, or the signature no longer verifies.
std::string SignedInfo(const std::string& key, const std::string& digest, bool withNamespace) {
  const std::string c14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  return std::string("<SignedInfo") + (withNamespace ? " xmlns=\"http://www.w3.org/2000/09/xmldsig#\"" : "") +
         "><CanonicalizationMethod Algorithm=\"" + c14n + "\"></CanonicalizationMethod><SignatureMethod Algorithm=\""
         "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"></SignatureMethod><Reference URI=\"#CFe" + key +
         "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></Transform>"
         "<Transform Algorithm=\"" + c14n + "\"></Transform></Transforms><DigestMethod Algorithm=\""
         "http://www.w3.org/2001/04/xmlenc#sha256\"></DigestMethod><DigestValue>" + Base64(digest) +
         "</DigestValue></Reference></SignedInfo>";
}

}  // namespace

std::string MadeKey(const MadeCoupon& c) {
  if (!c.key.empty()) return c.key;
  // For the default coupon this gives 35, 2612, the CNPJ, 59, the serial, 000001 and 007919, which
  // is 43 digits. The code is derived from the number, so equal fields make the same key on every
  // run.
  std::string key = "35" + c.day.substr(2, 4) + c.cnpj + "59" + c.serial + Padded(c.number, 6) +
                    Padded((c.number * 7919) % 1000000, 6);
  int sum = 0, weight = 2;
  // Modulo 11 from the right, with weights 2 to 9 starting over after 9. The default coupon sums
  // to 696, which leaves 3, so its check digit is 11 - 3 = 8. Remainders 0 and 1 would give 11 and
  // 10, and both are written as 0.
  for (auto d = key.rbegin(); d != key.rend(); ++d, weight = weight == 9 ? 2 : weight + 1) sum += (*d - '0') * weight;
  const int dv = 11 - sum % 11;
  return key + std::to_string(dv >= 10 ? 0 : dv);
}

std::string MadeFileName(const MadeCoupon& c) { return (c.cancels.empty() ? "CFe" : "ADC") + MadeKey(c) + ".xml"; }

namespace {

std::shared_ptr<EVP_PKEY> NewKey() { return std::shared_ptr<EVP_PKEY>(EVP_RSA_gen(2048), EVP_PKEY_free); }

void AddEntry(X509_NAME* name, const char* field, const std::string& value) {
  // The first -1 takes the length from the terminating NUL, the second appends the entry after
  // those present, and 0 makes it a name component of its own.
  X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context is where "hash" finds the subject's public key and "keyid:always" the issuer's key
  // identifier. The key must therefore be set on the certificate, and the issuer must have its own
  // identifier, before those extensions are asked for.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
  }
}

// A certificate of key: an authority's (issuer null: its own), or a device's
// naming "NAME:CNPJ" and its serial, valid from..to ("AAAAMMDDHHMMSSZ").
std::shared_ptr<X509> MakeCertificate(EVP_PKEY* key, const std::string& cn, const std::string& serial, X509* issuer,
                                      EVP_PKEY* issuerKey, const char* from, const char* to, long number) {
  std::shared_ptr<X509> cert(X509_new(), X509_free);
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), number);
  ASN1_TIME_set_string(X509_getm_notBefore(cert.get()), from);
  ASN1_TIME_set_string(X509_getm_notAfter(cert.get()), to);
  X509_NAME* name = X509_get_subject_name(cert.get());
  AddEntry(name, "C", "BR");
  AddEntry(name, "CN", cn);
  if (!serial.empty()) AddEntry(name, "serialNumber", serial);
  // The name is copied here, so a self-issued certificate must have all its subject entries by
  // now, or issuer and subject would differ.
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(cert.get(), key);
  // A null issuer is not enough to make an authority: the self-signed device also has none, but it
  // has a serial and so gets CA:FALSE.
  const bool authority = issuer == nullptr && serial.empty();
  AddExtension(cert.get(), issuer != nullptr ? issuer : cert.get(), NID_basic_constraints,
               authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExtension(cert.get(), issuer != nullptr ? issuer : cert.get(), NID_key_usage,
               authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
  // Key identifiers, as a real authority writes them: an issuer is found by its key, not its name alone.
  AddExtension(cert.get(), issuer != nullptr ? issuer : cert.get(), NID_subject_key_identifier, "hash");
  if (issuer != nullptr) AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
  // Signing comes last because the signature covers every field and extension set above.
  X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256());
  return cert;
}

std::string DerBase64(X509* cert) {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself, which is why it is released with
  // OPENSSL_free after the copy.
  const int n = i2d_X509(cert, &der);
  std::string out = Base64(std::string(reinterpret_cast<char*>(der), n));
  OPENSSL_free(der);
  return out;
}

constexpr char kFrom[] = "20000101000000Z", kTo[] = "20491231235959Z";

}  // namespace

CouponSigner::CouponSigner() : key_(NewKey()), authorityKey_(NewKey()), otherKey_(NewKey()) {
  // Without all three keys the PEM stays empty, and ok() reports that.
  if (!key_ || !authorityKey_ || !otherKey_) return;
  authority_ = MakeCertificate(authorityKey_.get(), "TAVSAT TEST SAT AUTHORITY", "", nullptr, nullptr, kFrom, kTo, 1);
  other_ = MakeCertificate(otherKey_.get(), "AN AUTHORITY NOBODY TRUSTS", "", nullptr, nullptr, kFrom, kTo, 1);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, authority_.get());
  char* data = nullptr;
  // data points into the memory of the BIO, so the text is copied before the BIO is freed.
  const long n = BIO_get_mem_data(bio, &data);
  authorityPem_.assign(data, static_cast<std::size_t>(n));
  BIO_free(bio);
}

// Each kind certifies the same device key, so the document's signature verifies under any of them
// and only the issuer, the dates or the shop can be at fault. kOtherShop differs from kDevice only
// for a coupon whose CNPJ is not the one substituted here.
std::string CouponSigner::CertificateFor(const MadeCoupon& c, SignedBy by) const {
  const std::string id = std::to_string(static_cast<int>(by)) + c.cnpj + c.serial;
  // Held while the certificate is made too, so threads that ask for the same one at once get a
  // single certificate.
  std::lock_guard<std::mutex> lock(mu_);
  if (const auto it = certificates_.find(id); it != certificates_.end()) return it->second;
  const std::string shop = by == SignedBy::kOtherShop ? "16716114000172" : c.cnpj;
  const std::string cn = "LOJA " + shop.substr(0, 8) + " LTDA:" + shop;
  std::shared_ptr<X509> cert;
  switch (by) {
    case SignedBy::kSelfSigned:
      cert = MakeCertificate(key_.get(), "NOT A SAT DEVICE", c.serial, nullptr, nullptr, kFrom, kTo, 7);
      break;
    case SignedBy::kExpired:
      cert = MakeCertificate(key_.get(), cn, c.serial, authority_.get(), authorityKey_.get(), "20160101000000Z",
                             "20191231235959Z", 8);
      break;
    case SignedBy::kOtherAuthority:
      cert = MakeCertificate(key_.get(), cn, c.serial, other_.get(), otherKey_.get(), kFrom, kTo, 9);
      break;
    default:
      // Serial numbers start at 10, clear of the fixed 7, 8 and 9. The cache grows with every
      // certificate made, so the test authority does not give one number to two of them.
      cert = MakeCertificate(key_.get(), cn, c.serial, authority_.get(), authorityKey_.get(), kFrom, kTo,
                             static_cast<long>(certificates_.size()) + 10);
  }
  return certificates_[id] = DerBase64(cert.get());
}

std::string CouponSigner::Signed(const MadeCoupon& c, const Edits& edits, SignedBy by) const {
  const std::string key = MadeKey(c);
  std::string inf = InfCfe(c, key);
  // Edits apply in order, each to the first match only, and a text that is not found is passed
  // over silently. The digest is taken afterwards, so an edited document is still correctly
  // signed. The reference keeps the key from MadeKey even if an edit changes the Id.
  for (const auto& [from, to] : edits)
    if (const std::size_t at = inf.find(from); at != std::string::npos) inf.replace(at, from.size(), to);
  const std::string digest = Sha256Bytes(inf);
  const std::string canonical = SignedInfo(key, digest, true);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string signature(EVP_PKEY_get_size(key_.get()), '\0');
  // In: the room available; out: the bytes written, to which the signature is cut. If signing
  // fails, the result is an empty string.
  std::size_t length = signature.size();
  if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size()) != 1)
    return {};
  signature.resize(length);
  const char* root = c.cancels.empty() ? "CFe" : "CFeCanc";
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><") + root + ">" + inf +
         "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">" + SignedInfo(key, digest, false) + "<SignatureValue>" +
         Base64(signature) + "</SignatureValue><KeyInfo><X509Data><X509Certificate>" + CertificateFor(c, by) +
         "</X509Certificate></X509Data></KeyInfo></Signature></" + root + ">";
}

void WriteExportFolder(const std::string& dir, const std::vector<std::pair<MadeCoupon, std::string>>& coupons) {
  std::filesystem::create_directories(dir);
  std::vector<ManifestRow> rows;
  for (const auto& [c, xml] : coupons) {
    const std::string file = MadeFileName(c);
    // Binary mode keeps line feeds as they are on Windows, so the file has exactly the bytes
    // hashed for its row. The temporary stream closes at the end of the statement.
    std::ofstream(dir + "/" + file, std::ios::binary) << xml;
    const std::string issued = c.day.substr(0, 4) + "-" + c.day.substr(4, 2) + "-" + c.day.substr(6, 2) + "T" +
                               c.time.substr(0, 2) + ":" + c.time.substr(2, 2) + ":" + c.time.substr(4, 2);
    // The name of the sale file takes the first eight key digits, skipping the prefix, which is
    // three letters for both kinds: "venda-35261208.sat" for the default coupon.
    rows.push_back({file, MadeKey(c), c.cancels.empty() ? "sale" : "cancellation", issued, c.total, c.buyer, c.session,
                    "venda-" + file.substr(3, 8) + ".sat", Sha256Hex(xml)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ManifestRow& a, const ManifestRow& b) {
    // Times in this fixed-width form sort as text in time order; the file name settles equal
    // times, so the order does not depend on that of the input.
    return a.issued != b.issued ? a.issued < b.issued : a.file < b.file;
  });
  const std::string csv = ManifestCsv(rows);
  std::ofstream(dir + "/" + kManifestCsv, std::ios::binary) << csv;
  // This manifest includes the hash of the CSV, so the CSV text must be final before it is made.
  std::ofstream(dir + "/" + kManifestSha256, std::ios::binary) << ManifestSha256(rows, Sha256Hex(csv));
}
