#include "lib/store/vault_store.h"

#include <map>

namespace {

constexpr char kColumns[] =
    "key, key_month, kind, cnpj, serial, number, issued, total, buyer, session, source, cancels, sha256, xml";

// The kept rows of these keys; the key's month in the condition reads only
// the partitions of the batch's months, by their primary key.
constexpr char kKept[] =
    "SELECT key, sha256, kind FROM tavsat_vault.coupons WHERE key = ANY($1::text[]) AND key_month = ANY($2::date[])";

// A failure of the rows' own values (class 22, data; 23, a constraint, or a
// key that another writer kept a moment ago): one of them is at fault, not
// the database.
bool DataFault(const std::string& state) { return state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0; }

// Another ingest kept one of the batch's keys after the batch looked for
// them: the server has raised it only once that one committed, so the batch
// looked at again finds it kept.
constexpr char kKeptMeanwhile[] = "23505";
constexpr int kLooks = 3;

// A PostgreSQL array of texts for = ANY($1): its elements are digits and
// dates only, which need no quoting.
std::string ArrayOf(const std::vector<std::string>& values) {
  std::string out = "{";
  for (const std::string& v : values) out += (out.size() > 1 ? "," : "") + v;
  return out + "}";
}

struct Kept {
  std::string sha256, kind;
};

// What the vault keeps of these keys (with their months).
bool KeptOf(PgConnection& db, const std::vector<std::string>& keys, const std::vector<std::string>& months,
            std::map<std::string, Kept>* kept) {
  PgResult r;
  if (!db.Run(kKept, {ArrayOf(keys), ArrayOf(months)}, &r)) return false;
  for (int i = 0; i < PQntuples(r.get()); ++i) (*kept)[PQgetvalue(r.get(), i, 0)] = {PQgetvalue(r.get(), i, 1), PQgetvalue(r.get(), i, 2)};
  return true;
}

std::string CopyOf(const std::vector<const KeptCoupon*>& rows) {
  PgCopyRows copy;
  for (const KeptCoupon* k : rows) {
    copy.Text(k->key).Text(k->keyMonth).Text(k->kind).Text(k->cnpj).Text(k->serial).Text(k->number).Text(k->issued);
    copy.Text(k->total).Text(k->buyer).Text(k->session).Text(k->source);
    (k->cancels.empty() ? copy.Null() : copy.Text(k->cancels)).Text(k->sha256).Bytea(k->xml).EndRow();
  }
  return copy.data();
}

// "20YY-MM-01" of a key's AAMM digits.
std::string MonthOfKey(const std::string& key) { return "20" + key.substr(2, 2) + "-" + key.substr(4, 2) + "-01"; }

// The batch with each key once: the same document twice is kept once, another
// document under a key already in the batch is refused here.
std::vector<KeptCoupon> Once(const std::vector<KeptCoupon>& batch, KeepOutcome* out) {
  std::map<std::string, const KeptCoupon*> first;
  std::vector<KeptCoupon> once;
  for (const KeptCoupon& k : batch) {
    const auto [at, added] = first.emplace(k.key, &k);
    if (added) once.push_back(k);
    else if (at->second->sha256 == k.sha256) ++out->alreadyKept;
    else Refuse(out, k.name, "another document under the key of " + at->second->name + "; refused");
  }
  return once;
}

}  // namespace

void Refuse(KeepOutcome* out, const std::string& name, const std::string& why) {
  out->refused.push_back(name + ": " + why);
  out->refusedNames.push_back(name);
}

bool VaultStore::EnsureMonths(const std::vector<KeptCoupon>& batch, std::string* error) {
  for (const KeptCoupon& k : batch) {
    if (months_.count(k.keyMonth) != 0) continue;
    if (!db_.Run("SELECT tavsat_vault.ensure_month($1::date)", {k.keyMonth})) {
      *error = "cannot make the partition of " + k.keyMonth.substr(0, 7) + ": " + db_.error();
      return false;
    }
    months_.insert(k.keyMonth);
  }
  return true;
}

bool VaultStore::KeepTogether(const std::vector<KeptCoupon>& batch, KeepOutcome* out) {
  std::vector<std::string> keys, months;
  for (const KeptCoupon& k : batch) keys.push_back(k.key), months.push_back(k.keyMonth);
  PgTransaction t(db_);
  std::map<std::string, Kept> kept;
  if (!t.open() || !KeptOf(db_, keys, months, &kept)) return false;
  KeepOutcome here;
  std::vector<const KeptCoupon*> fresh;
  for (const KeptCoupon& k : batch) {
    const auto there = kept.find(k.key);
    if (there == kept.end()) fresh.push_back(&k);
    else if (there->second.sha256 == k.sha256) ++here.alreadyKept;
    else
      Refuse(&here, k.name, "the vault already keeps " + k.key + " with other bytes (SHA-256 " + there->second.sha256 +
                                "); this one is refused, the kept one stays as it is");
  }
  // What the batch's cancellations cancel, kept before or in this batch: a
  // cancellation of what is kept as a cancellation is refused.
  std::vector<std::string> cancelled, cancelledMonths;
  for (const KeptCoupon* k : fresh)
    if (!k->cancels.empty()) cancelled.push_back(k->cancels), cancelledMonths.push_back(MonthOfKey(k->cancels));
  std::map<std::string, Kept> targets;
  if (!cancelled.empty() && !KeptOf(db_, cancelled, cancelledMonths, &targets)) return false;
  for (const KeptCoupon* k : fresh) targets.emplace(k->key, Kept{k->sha256, k->kind});
  std::vector<const KeptCoupon*> keeping;
  for (const KeptCoupon* k : fresh) {
    const auto target = k->cancels.empty() ? targets.end() : targets.find(k->cancels);
    if (target != targets.end() && target->second.kind != "sale") {
      Refuse(&here, k->name, "it cancels " + k->cancels + ", which the vault keeps as a cancellation, not a sale");
      continue;
    }
    if (!k->cancels.empty() && target == targets.end())
      here.notes.push_back(k->name + ": kept; the sale it cancels, " + k->cancels + ", is not in the vault yet");
    keeping.push_back(k);
  }
  if (!keeping.empty() &&
      !db_.CopyIn("COPY tavsat_vault.coupons (" + std::string(kColumns) + ") FROM STDIN", CopyOf(keeping)))
    return false;
  if (!t.Commit()) return false;
  out->added += keeping.size();
  out->alreadyKept += here.alreadyKept;
  out->refused.insert(out->refused.end(), here.refused.begin(), here.refused.end());
  out->refusedNames.insert(out->refusedNames.end(), here.refusedNames.begin(), here.refusedNames.end());
  out->notes.insert(out->notes.end(), here.notes.begin(), here.notes.end());
  return true;
}

bool VaultStore::Keep(const std::vector<KeptCoupon>& given, KeepOutcome* out) {
  KeepOutcome duplicates;
  const std::vector<KeptCoupon> batch = Once(given, &duplicates);
  if (!KeepEach(batch, out)) return false;
  out->alreadyKept += duplicates.alreadyKept;
  out->refused.insert(out->refused.end(), duplicates.refused.begin(), duplicates.refused.end());
  out->refusedNames.insert(out->refusedNames.end(), duplicates.refusedNames.begin(), duplicates.refusedNames.end());
  return true;
}

bool VaultStore::KeepEach(const std::vector<KeptCoupon>& batch, KeepOutcome* out) {
  if (batch.empty()) return true;
  if (!EnsureMonths(batch, &out->failure)) return false;
  for (int look = 0; look < kLooks; ++look) {
    if (KeepTogether(batch, out)) return true;
    if (db_.state() != kKeptMeanwhile) break;
  }
  if (!DataFault(db_.state())) {
    out->failure = db_.error();
    return false;
  }
  if (batch.size() == 1) {
    Refuse(out, batch[0].name, "the database refused it: " + db_.error());
    return true;
  }
  // One coupon spoils the batch: each alone, so that only that one is refused.
  for (const KeptCoupon& k : batch)
    if (!KeepEach({k}, out)) return false;
  return true;
}
