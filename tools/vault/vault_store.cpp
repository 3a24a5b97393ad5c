/*
 * Puts batches of coupons into the vault's table through a temporary one, and sorts the outcome
 * into added, already kept, refused and noted. The partitions of the batch's months are made
 * first, then the whole batch goes in as one transaction. If a value in it is at fault, the
 * coupons are tried again one by one; another database error ends the call.
 */
#include "vault/vault_store.h"

namespace {

// Nearly all columns are text, so a malformed value fails at the casts of the insert. The rows
// vanish at commit, which leaves the table empty for the next batch on this connection.
constexpr char kIncoming[] =
    "CREATE TEMP TABLE IF NOT EXISTS vault_incoming (ord text, key text, key_month text, kind text, cnpj text,"
    " serial text, number text, issued text, total text, buyer text, session text, source text, cancels text,"
    " sha256 text, xml bytea) ON COMMIT DELETE ROWS";

// Of rows with the same key the lowest ord wins, and a key already stored is left alone, so the
// command's row count is that of the new coupons.
constexpr char kInsert[] =
    "INSERT INTO tavsat_vault.coupons (key, key_month, kind, cnpj, serial, number, issued, total, buyer, session,"
    " source, cancels, sha256, xml)"
    " SELECT DISTINCT ON (key) key, key_month::date, kind, cnpj, serial, number::int, issued::timestamp,"
    " total::numeric, buyer, session, source, nullif(cancels, ''), sha256, xml"
    " FROM vault_incoming ORDER BY key, ord::int ON CONFLICT (key, key_month) DO NOTHING";

// The rows whose key the vault keeps with other bytes.
constexpr char kOtherBytes[] =
    "SELECT i.ord, c.sha256 FROM vault_incoming i JOIN tavsat_vault.coupons c"
    " ON c.key = i.key AND c.key_month = i.key_month::date WHERE c.sha256 <> i.sha256 ORDER BY i.ord::int";

// The cancellations whose sale the vault does not keep (yet).
constexpr char kLoneCancellations[] =
    "SELECT i.ord FROM vault_incoming i WHERE i.kind = 'cancellation' AND NOT EXISTS (SELECT 1 FROM"
    " tavsat_vault.coupons c WHERE c.key = i.cancels AND c.kind = 'sale' AND c.key_month ="
    " make_date(2000 + substr(i.cancels, 3, 2)::int, substr(i.cancels, 5, 2)::int, 1)) ORDER BY i.ord::int";

// A failure of the rows' own values (class 22, data; 23, a constraint):
// one of them is at fault, not the database.
bool DataFault(const std::string& state) { return state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0; }

// The columns follow the order of vault_incoming. The ord is the index in the batch, by which
// KeepTogether finds the coupon again.
std::string CopyOf(const std::vector<KeptCoupon>& batch) {
  PgCopyRows rows;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const KeptCoupon& k = batch[i];
    const std::string ord = std::to_string(i);
    rows.Row({&ord, &k.key, &k.keyMonth, &k.kind, &k.cnpj, &k.serial, &k.number, &k.issued, &k.total, &k.buyer,
              &k.session, &k.source, &k.cancels, &k.sha256, &k.xml});
  }
  return rows.Finish();
}

}  // namespace

bool VaultStore::EnsureMonths(const std::vector<KeptCoupon>& batch, std::string* error) {
  for (const KeptCoupon& k : batch) {
    if (months_.count(k.keyMonth) != 0) continue;
    if (!db_.Run("SELECT tavsat_vault.ensure_month($1::date)", {k.keyMonth})) {
      *error = "cannot make the partition of " + k.keyMonth.substr(0, 7) + ": " + db_.error();
      return false;
    }
    // Remembered only after success, so a month that failed is asked for again.
    months_.insert(k.keyMonth);
  }
  return true;
}

bool VaultStore::KeepTogether(const std::vector<KeptCoupon>& batch, KeepOutcome* out) {
  PgTransaction t(db_);
  PgResult added, other, lone;
  // Both queries run after the insert, so a sale arriving in the same batch as its cancellation
  // counts as kept, and before the commit, which empties vault_incoming. Nothing is written to out
  // until the commit succeeds; otherwise the retry in Keep would count coupons twice.
  if (!t.open() || !db_.Run(kIncoming) || !db_.CopyIn("COPY vault_incoming FROM STDIN (FORMAT binary)", CopyOf(batch)) ||
      !db_.Run(kInsert, {}, &added) || !db_.Run(kOtherBytes, {}, &other) || !db_.Run(kLoneCancellations, {}, &lone) ||
      !t.Commit())
    return false;
  const std::size_t n = std::stoul(PQcmdTuples(added.get()));
  out->added += n;
  for (int r = 0; r < PQntuples(other.get()); ++r) {
    const KeptCoupon& k = batch[std::stoul(PQgetvalue(other.get(), r, 0))];
    out->refused.push_back(k.name + ": the vault already keeps " + k.key + " with other bytes (SHA-256 " +
                           PQgetvalue(other.get(), r, 1) + "); this one is refused, the kept one stays as it is");
  }
  // Of 10 coupons with 6 added and 1 refused for other bytes, 3 were already kept.
  out->alreadyKept += batch.size() - n - PQntuples(other.get());
  for (int r = 0; r < PQntuples(lone.get()); ++r) {
    const KeptCoupon& k = batch[std::stoul(PQgetvalue(lone.get(), r, 0))];
    out->notes.push_back(k.name + ": kept; the sale it cancels, " + k.cancels + ", is not in the vault yet");
  }
  return true;
}

bool VaultStore::Keep(const std::vector<KeptCoupon>& batch, KeepOutcome* out) {
  if (batch.empty()) return true;
  if (!EnsureMonths(batch, &out->failure)) return false;
  if (KeepTogether(batch, out)) return true;
  if (!DataFault(db_.state())) {
    out->failure = db_.error();
    return false;
  }
  // A single coupon ends the recursion, and its refusal is an outcome, not a failure. In a batch
  // of three whose second has the number "x", the first and third are added and the second is
  // refused.
  if (batch.size() == 1) {
    out->refused.push_back(batch[0].name + ": the database refused it: " + db_.error());
    return true;
  }
  // One coupon spoils the batch: each alone, so that only that one is refused.
  for (const KeptCoupon& k : batch)
    if (!Keep({k}, out)) return false;
  return true;
}
