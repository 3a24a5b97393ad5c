#include "emulator/device_certificate.h"

#include <random>
#include <string_view>

#include "lib/core/base64.h"
#include "emulator/der.h"

namespace {

std::string Bytes(std::string hex) {
  if (hex.size() % 2 != 0) hex.insert(hex.begin(), '0');
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string RsaSha256Algorithm() { return der::Sequence({der::Oid({1, 2, 840, 113549, 1, 1, 11}), der::Null()}); }

// The bits of a public key (what a key identifier hashes) and its SubjectPublicKeyInfo.
std::string PublicKeyBits(const RsaKey& key) { return der::Sequence({der::Integer(Bytes(key.n)), der::Integer(Bytes(key.e))}); }
std::string PublicKeyInfo(const RsaKey& key) {
  return der::Sequence({der::Sequence({der::Oid({1, 2, 840, 113549, 1, 1, 1}), der::Null()}), der::BitString(PublicKeyBits(key))});
}

std::string Attribute(std::initializer_list<unsigned> oid, const std::string& value) {
  return der::Set({der::Sequence({der::Oid(oid), value})});
}

// C=BR, CN=NAME:CNPJ, serialNumber=SERIAL.
std::string SubjectOf(const DeviceIdentity& who) {
  return der::Sequence({Attribute({2, 5, 4, 6}, der::PrintableString("BR")),
                        Attribute({2, 5, 4, 3}, der::Utf8String(who.name + ":" + who.cnpj)),
                        Attribute({2, 5, 4, 5}, der::PrintableString(who.serial))});
}

std::string Extension(std::initializer_list<unsigned> oid, bool critical, const std::string& value) {
  return critical ? der::Sequence({der::Oid(oid), der::Boolean(true), der::OctetString(value)})
                  : der::Sequence({der::Oid(oid), der::OctetString(value)});
}

// The fields of a certificate's TBSCertificate, in order; false when it is none.
bool CertificateFields(std::string_view certificate, std::string_view fields[7]) {
  unsigned char tag = 0;
  std::string_view cert, tbs, rest;
  if (!der::Read(certificate, &tag, &cert) || tag != der::kSequence || !der::Read(cert, &tag, &tbs) || tag != der::kSequence)
    return false;
  rest = tbs;
  std::string_view content;
  if (der::Read(rest, &tag, &content) && tag == 0xA0) der::Read(rest, &tag, &content, &rest);
  // serial, signature, issuer, validity, subject, subjectPublicKeyInfo
  for (int i = 0; i < 6; ++i) {
    const std::string_view before = rest;
    if (!der::Read(rest, &tag, &content, &rest)) return false;
    fields[i] = before.substr(0, before.size() - rest.size());
  }
  fields[6] = rest;
  return true;
}

std::string Pem(const char* label, const std::string& der) {
  const std::string b64 = Base64(der);
  std::string out = std::string("-----BEGIN ") + label + "-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

std::string Signed(const std::string& body, const RsaKey& by) {
  const std::string signature = SignRsaSha256(body, by);
  if (signature.empty()) return {};
  return der::Sequence({body, RsaSha256Algorithm(), der::BitString(signature)});
}

}  // namespace

std::string IssueDeviceCertificate(const RsaKey& key, const DeviceIdentity& who, std::int64_t from, std::int64_t to) {
  std::string_view authority[7];
  const std::string authorityDer = AuthorityCertificate();
  if (!CertificateFields(authorityDer, authority)) return {};
  std::random_device random;
  std::string serial(1, static_cast<char>(random() & 0x7F));
  for (int i = 0; i < 11; ++i) serial += static_cast<char>(random() & 0xFF);
  const std::string keyUsage = der::Element(der::kBitString, std::string("\x06\xC0", 2));  // digitalSignature, nonRepudiation
  const std::string extensions = der::Explicit(
      3, der::Sequence({Extension({2, 5, 29, 19}, true, der::Sequence({})), Extension({2, 5, 29, 15}, true, keyUsage),
                        Extension({2, 5, 29, 14}, false, der::OctetString(Sha1(PublicKeyBits(key)))),
                        Extension({2, 5, 29, 35}, false,
                                  der::Sequence({der::Element(0x80, Sha1(PublicKeyBits(AuthorityKey())))}))}));
  const std::string tbs = der::Sequence({der::Explicit(0, der::SmallInteger(2)), der::Integer(serial), RsaSha256Algorithm(),
                                         authority[4], der::Sequence({der::Time(from), der::Time(to)}), SubjectOf(who),
                                         PublicKeyInfo(key), extensions});
  return Signed(tbs, AuthorityKey());
}

std::string CertificateRequestPem(const RsaKey& key, const DeviceIdentity& who) {
  const std::string info = der::Sequence({der::SmallInteger(0), SubjectOf(who), PublicKeyInfo(key), der::Element(0xA0, "")});
  const std::string request = Signed(info, key);
  return request.empty() ? "" : Pem("CERTIFICATE REQUEST", request);
}

bool ReadSentCertificate(const std::string& text, std::string* der) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
  const std::size_t begin = text.find(kBegin), end = text.find(kEnd);
  std::string bytes;
  if (begin != std::string::npos && end != std::string::npos && end > begin)
    return DecodeDeviceBase64(std::string_view(text).substr(begin + kBegin.size(), end - begin - kBegin.size()), der);
  if (!DecodeDeviceBase64(text, &bytes) || bytes.empty()) return false;
  if (bytes.find(kBegin) != std::string::npos) return ReadSentCertificate(bytes, der);
  *der = bytes;
  return true;
}

bool ReadCertificate(const std::string& certificate, std::int64_t* from, std::int64_t* to) {
  std::string_view fields[7], validity, notBefore, notAfter, rest;
  unsigned char tag = 0, beforeTag = 0, afterTag = 0;
  return CertificateFields(certificate, fields) && der::Read(fields[3], &tag, &validity) &&
         der::Read(validity, &beforeTag, &notBefore, &rest) && der::Read(rest, &afterTag, &notAfter) &&
         der::ReadTime(beforeTag, notBefore, from) && der::ReadTime(afterTag, notAfter, to);
}

bool CertifiesKey(const std::string& certificate, const RsaKey& key) {
  std::string_view fields[7], info, algorithm, rest, bits, numbers, modulus;
  unsigned char tag = 0;
  if (!CertificateFields(certificate, fields) || !der::Read(fields[5], &tag, &info) ||
      !der::Read(info, &tag, &algorithm, &rest) || !der::Read(rest, &tag, &bits) || tag != der::kBitString || bits.empty() ||
      !der::Read(bits.substr(1), &tag, &numbers) || !der::Read(numbers, &tag, &modulus) || tag != der::kInteger)
    return false;
  while (modulus.size() > 1 && modulus[0] == '\0') modulus.remove_prefix(1);
  return modulus == Bytes(key.n);
}
