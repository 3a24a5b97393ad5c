// Whether a coupon's signer is a certified device: its certificate chains to
// a trust anchor that the operator gave (the tax office's SAT certification
// authority, ICP-Brasil's roots), it and its chain are valid at the coupon's
// issue time, and it names the coupon's shop and device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/core/coupon.h"

struct ChainVerdict;

// A certificate as an operator is shown it.
struct CertificateFacts {
  std::string sha256;             // of its DER, in hex
  std::string subject;            // one line, RFC 2253 in the order written
  std::string notBefore, notAfter;  // "AAAA-MM-DD HH:MM:SS" UTC
  bool authority = false;         // a certification authority's (basicConstraints CA)
};

// The certificates of a file: PEM (one or more) or one DER; false with why.
bool ReadCertificates(const std::string& bytes, std::vector<std::string>* ders, std::string* error);
// What a DER certificate says; false when it is none.
bool DescribeCertificate(const std::string& der, CertificateFacts* facts);

class TrustAnchors {
 public:
  TrustAnchors();
  ~TrustAnchors();
  TrustAnchors(const TrustAnchors&) = delete;
  TrustAnchors& operator=(const TrustAnchors&) = delete;
  // Adds an anchor; false with why when it is no certificate.
  bool Add(const std::string& der, std::string* error);
  std::size_t size() const;
  // Empty when the signer's certificate (DER) is a certified device's for
  // this coupon; otherwise why not, in an auditor's words.
  std::string SignerProblem(const std::string& certificate, const Coupon& coupon) const;

 private:
  // The verdict on a signer's chain, judged once and kept; null when it is no certificate.
  const ChainVerdict* VerdictOf(const std::string& certificate) const;
  struct State;
  std::unique_ptr<State> state_;
};

// The coupon's issue time (dEmi, hEmi in Brasília's time, UTC-3) in seconds
// since 1970 UTC; false when it is no time.
bool IssuedUtc(const Coupon& coupon, std::int64_t* seconds);
