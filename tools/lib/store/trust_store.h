// The trust anchors the vault holds coupons' signers to, kept in the
// database by its operator: the tax office's SAT certification authority,
// ICP-Brasil's roots.
#pragma once

#include <string>
#include <vector>

#include "lib/custody/signer_trust.h"
#include "lib/store/pg.h"

// The anchors as they stand; false with why when they cannot be read.
bool LoadTrust(PgConnection& db, TrustAnchors* trust, std::string* error);
// Why an ingest or a verify cannot start: the vault trusts no authority yet.
std::string NoTrustProblem();

struct TrustChange {
  std::vector<std::string> said;     // one line a certificate
  std::vector<std::string> refused;  // "<file>: why"
  std::string failure;               // the database failed
};
// The certificates of each file added (each a certification authority's),
// or removed.
TrustChange AddAnchors(PgConnection& db, const std::vector<std::string>& files);
TrustChange RemoveAnchors(PgConnection& db, const std::vector<std::string>& files);
// One line an anchor: its SHA-256, its validity and its subject.
bool ListAnchors(PgConnection& db, std::vector<std::string>* lines, std::string* error);
