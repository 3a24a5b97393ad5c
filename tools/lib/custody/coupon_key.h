// The access key is a coupon's identity: each of its parts must say what the
// coupon itself says.
#pragma once

#include <string>

#include "lib/core/coupon.h"

// Empty when every digit of the key agrees with the coupon (state, year and
// month of issue, CNPJ, model 59, device, number, random code, check digit)
// and a cancellation cancels a sale of its own shop and device; otherwise
// the first part that does not, named.
std::string KeyProblem(const Coupon& c);
