/*
 * Runs the key, signature and signer checks in that order and returns the first problem; the
 * signer check needs the certificate that the signature check hands over.
 */
#include "lib/custody/coupon_custody.h"

#include "lib/custody/cfe_signature.h"
#include "lib/custody/coupon_key.h"

std::string CustodyProblem(const CouponDocument& d, const TrustAnchors* trust) {
  if (std::string why = KeyProblem(d.coupon); !why.empty()) return why;
  std::string certificate;
  if (std::string why = SignatureProblem(d, &certificate); !why.empty()) return "its signature: " + why;
  if (trust == nullptr) return {};
  if (std::string why = trust->SignerProblem(certificate, d.coupon); !why.empty()) return "its signer: " + why;
  return {};
}
