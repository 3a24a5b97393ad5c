// Where custody's checks are built: each coupon's key and signature, and
// its signer's chain to the authorities of a file.
#include <memory>

#include "cli/cli.h"
#include "lib/core/whole_file.h"
#include "lib/custody/coupon_custody.h"

// Builds the test that archive check runs on each coupon, and the sentence that tells how far it
// went. Without a trust file CustodyProblem gets no authorities; with one, its certificates are
// read and added first, and one that cannot be added fails the whole call.
bool CustodyCheck(const std::string& trustFile, CouponCheckOfBuild* out, std::string* error) {
  constexpr char kKeys[] = "every key agrees with its coupon and every signature holds";
  if (trustFile.empty()) {
    out->check = [](const CouponDocument& d) { return CustodyProblem(d, nullptr); };
    out->said = std::string(kKeys) + " for the certificate its coupon carries (no certification authority was checked: "
                "give --trust FILE)";
    return true;
  }
  std::string bytes, why;
  std::vector<std::string> ders;
  auto trust = std::make_shared<TrustAnchors>();
  if (!ReadWhole(trustFile, &bytes)) return *error = trustFile + ": cannot be read", false;
  if (!ReadCertificates(bytes, &ders, &why)) return *error = trustFile + ": " + why, false;
  for (const std::string& der : ders)
    if (!trust->Add(der, &why)) return *error = trustFile + ": " + why, false;
  // The lambda holds its own shared_ptr: the anchors must outlive this function, because the check
  // runs after it returns.
  out->check = [trust](const CouponDocument& d) { return CustodyProblem(d, trust.get()); };
  out->said = std::string(kKeys) + ", by a device that the authorities of " + trustFile + " certified";
  return true;
}
