// A build without custody's checks (no OpenSSL for it): the manifest alone.
#include "cli/cli.h"

bool CustodyCheck(const std::string& trustFile, CouponCheckOfBuild* out, std::string* error) {
  if (!trustFile.empty()) return *error = "--trust: this build checks no signature (the Linux build does)", false;
  out->said = "signatures and keys are not checked by this build";
  return true;
}
