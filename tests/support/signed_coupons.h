// Signed CF-e made to order, many of them fast, for the vault's tests and
// benchmark: each shop and device and number as asked, signed RSA-SHA256 as a
// device signs, by a key and certificate made for the run.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct MadeCoupon {
  std::string cnpj = "08723218000186", serial = "900004019";
  int number = 1;
  std::string day = "20261223", time = "120000";  // AAAAMMDD, HHMMSS
  std::string total = "10.00", buyer;             // buyer: a CPF, or none
  std::string cancels;  // a cancellation: the key of its sale
  std::string session = "123456";
  std::string key;  // when not empty, the key written instead of the one its fields make
};

// The 44 digits: state 35, AAMM, CNPJ, model 59, serial, number, code, check digit.
std::string MadeKey(const MadeCoupon& c);
// CFe<key>.xml or ADC<key>.xml.
std::string MadeFileName(const MadeCoupon& c);

// The certificate a coupon is signed with: the device's, issued for its
// shop and serial by the signer's test authority, or one of a forger's.
enum class SignedBy {
  kDevice,
  kSelfSigned,      // "NOT A SAT DEVICE", its own issuer
  kExpired,         // issued by the authority, valid only 2016-2019
  kOtherAuthority,  // issued by an authority nobody trusts
  kOtherShop,       // issued by the authority for another shop's CNPJ
};

class CouponSigner {
 public:
  CouponSigner();  // a test authority and a device key, RSA-2048
  // The document, canonical as a device writes it, with its signature; each
  // edit (from, to) made in infCFe before it is signed.
  using Edits = std::vector<std::pair<std::string, std::string>>;
  std::string Signed(const MadeCoupon& c, const Edits& edits = {}, SignedBy by = SignedBy::kDevice) const;
  bool ok() const { return key_ != nullptr && !authorityPem_.empty(); }
  // The test authority's certificate, PEM: what a vault of the tests trusts.
  const std::string& authorityPem() const { return authorityPem_; }

 private:
  std::string CertificateFor(const MadeCoupon& c, SignedBy by) const;  // DER in Base64
  std::shared_ptr<EVP_PKEY> key_, authorityKey_, otherKey_;
  std::shared_ptr<X509> authority_, other_;
  std::string authorityPem_;
  mutable std::mutex mu_;
  mutable std::map<std::string, std::string> certificates_;
};

// A folder as tavsat-cli archive export writes it: each document by its name
// and manifest.csv and manifest.sha256 in the order export gives them.
void WriteExportFolder(const std::string& dir, const std::vector<std::pair<MadeCoupon, std::string>>& coupons);
