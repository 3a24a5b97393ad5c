// What custody asks of a coupon before it calls it verified.
#pragma once

#include <string>

#include "common/coupon.h"

// Empty when the coupon's key agrees with it and its signature holds over
// the infCFe its fields were read from; otherwise why not.
std::string CustodyProblem(const CouponDocument& d);
