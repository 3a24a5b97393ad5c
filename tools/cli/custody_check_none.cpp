// A build without custody's checks (no OpenSSL for it): the manifest alone.
#include "cli/cli.h"

CouponCheckOfBuild CustodyCheck() { return {nullptr, "signatures and keys are not checked by this build"}; }
