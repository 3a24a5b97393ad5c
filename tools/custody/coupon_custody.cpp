/*
 * Checks the coupon's key before its signature and returns the first problem found, or empty text.
 */
#include "custody/coupon_custody.h"

#include "custody/cfe_signature.h"
#include "custody/coupon_key.h"

std::string CustodyProblem(const CouponDocument& d) {
  if (std::string why = KeyProblem(d.coupon); !why.empty()) return why;
  if (std::string why = SignatureProblem(d); !why.empty()) return "its signature: " + why;
  return {};
}
