// Where custody's checks are built: each coupon's key and signature.
#include "cli/cli.h"
#include "custody/coupon_custody.h"

CouponCheckOfBuild CustodyCheck() {
  return {CustodyProblem,
          "every key agrees with its coupon and every signature holds for the certificate the coupon carries "
          "(no certification authority was checked)"};
}
