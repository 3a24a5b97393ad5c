// The receipt of a coupon that a program of this project has read already
// (the hub, from the reply it holds): the C interface's rendering, without
// reading the CF-e again.
#pragma once

#include <string>

#include "lib/core/coupon.h"
#include "tavsat_extrato.h"

// A TAVSAT_EXTRATO_* status; the receipt's bytes in out, or the reason in error.
// A cancellation's receipt needs the sale it cancels.
int RenderCouponReceipt(const Coupon& coupon, const Coupon* sale, const tavsat_extrato_options& options,
                        std::string* out, std::string* error);
