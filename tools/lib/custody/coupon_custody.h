// What custody asks of a coupon before it calls it verified.
#pragma once

#include <string>

#include "lib/core/coupon.h"
#include "lib/custody/signer_trust.h"

// Empty when the coupon's key agrees with it, its signature holds over the
// infCFe its fields were read from, and (where trust is given) its signer is
// a certified device by those anchors; otherwise why not.
std::string CustodyProblem(const CouponDocument& d, const TrustAnchors* trust);
