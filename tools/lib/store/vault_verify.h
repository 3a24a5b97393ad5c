// What the vault keeps checked again: each XML against its kept SHA-256, its
// key, its signature, and its signer's chain against the anchors as they stand.
#pragma once

#include <string>
#include <vector>

#include "lib/custody/signer_trust.h"
#include "lib/store/pg.h"

struct VerifyReport {
  std::size_t checked = 0;
  std::vector<std::string> problems;  // "<key>: what is wrong"
  std::string failure;
};

// Every coupon kept, or only those of the shop cnpj (when not empty).
VerifyReport VerifyKept(PgConnection& db, const std::string& cnpj, const TrustAnchors& trust, unsigned threads);
