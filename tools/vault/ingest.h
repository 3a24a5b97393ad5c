// Export folders of tavsat-cli archive export taken into the vault: the
// manifest and every hash checked, each coupon read and its signature
// verified, then kept in batches.
#pragma once

#include <string>
#include <vector>

#include "vault/vault_store.h"

// Ingests each folder in turn; the checks run on threads (0: one a core),
// the batches go in through that many connections to the database at once.
// A file that fails a check is refused and named; the others go in.
KeepOutcome IngestFolders(PgConnection& db, const std::vector<std::string>& dirs, unsigned threads, unsigned writers);
// The checks of a coupon that need no manifest: fields that may be kept, a
// key that agrees with them and a signature that holds. Empty when it passes.
std::string CouponProblem(const CouponDocument& d);
// The same of the document in xml, read once: *coupon gets the fields of
// the very element that was verified.
std::string CouponProblem(const std::string& xml, Coupon* coupon);
// One line: what was added, already kept, refused.
std::string IngestSummary(const KeepOutcome& outcome);
