// Coupons put into the vault a batch at a time: all of a batch in one
// transaction, a key already kept with the same bytes counted and left, a
// key kept with other bytes refused and named, never replaced.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "lib/store/kept_coupon.h"
#include "lib/store/pg.h"

struct KeepOutcome {
  std::size_t added = 0, alreadyKept = 0;
  std::vector<std::string> refused;  // "<name>: why"
  std::vector<std::string> refusedNames;  // the names alone, for those that move them aside
  std::vector<std::string> notes;    // kept, with something to say (a cancellation whose sale is not kept)
  std::string failure;               // the database took nothing more: its reason
};

// Records a refused coupon.
void Refuse(KeepOutcome* out, const std::string& name, const std::string& why);

class VaultStore {
 public:
  explicit VaultStore(PgConnection& db) : db_(db) {}
  // Keeps the batch; false when the database failed (out->failure), and then
  // nothing of this batch is kept.
  bool Keep(const std::vector<KeptCoupon>& batch, KeepOutcome* out);

 private:
  bool KeepEach(const std::vector<KeptCoupon>& batch, KeepOutcome* out);  // each key once in batch
  bool EnsureMonths(const std::vector<KeptCoupon>& batch, std::string* error);
  bool KeepTogether(const std::vector<KeptCoupon>& batch, KeepOutcome* out);
  PgConnection& db_;
  std::set<std::string> months_;  // the partitions known to exist
};
