// Export folders of tavsat-cli archive export taken into the vault: the
// manifest and every hash checked, each coupon read and its signature
// verified, then kept in batches.
#pragma once

#include <string>
#include <vector>

#include "lib/custody/signer_trust.h"
#include "lib/store/vault_store.h"

// Ingests each folder in turn; the checks run on threads (0: one a core),
// the batches go in through that many connections to the database at once.
// A file that fails a check is refused and named; the others go in.
KeepOutcome IngestFolders(PgConnection& db, const std::vector<std::string>& dirs, const TrustAnchors& trust,
                          unsigned threads, unsigned writers);
// The checks of a coupon that need no manifest: fields that may be kept, a
// key that agrees with them, a signature that holds and a signer that the
// trust anchors certify. Empty when it passes.
std::string CouponProblem(const CouponDocument& d, const TrustAnchors& trust);
// The same of the document in xml, read once: *coupon gets the fields of
// the very element that was verified.
std::string CouponProblem(const std::string& xml, const TrustAnchors& trust, Coupon* coupon);
// One line: what was added, already kept, refused.
std::string IngestSummary(const KeepOutcome& outcome);
