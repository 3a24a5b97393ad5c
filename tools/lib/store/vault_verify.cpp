/*
 * Reads the kept coupons in batches and checks each row's XML on a pool of workers, while the
 * calling thread gathers the findings in query order. A bad coupon becomes a line of the report
 * and does not stop the run.
 */
#include "lib/store/vault_verify.h"


#include "lib/core/coupon.h"
#include "lib/core/sha256.h"
#include "lib/store/ingest.h"
#include "lib/store/parallel.h"

namespace {

std::string Problem(const std::string& key, const std::string& sha, const std::string& xml, const TrustAnchors& trust) {
  // Cheapest and most basic check first: once the bytes differ from those kept, what they parse to
  // proves nothing about the coupon.
  if (Sha256Hex(xml) != sha) return "its XML is not the one kept (its SHA-256 differs)";
  CouponDocument d;
  std::string why;
  if (!ReadCouponDocument(xml, &d, &why)) return "not a coupon (" + why + ")";
  if (d.coupon.key != key) return "its XML holds the key " + d.coupon.key;
  return CouponProblem(d, trust);
}

}  // namespace

VerifyReport VerifyKept(PgConnection& db, const std::string& cnpj, const TrustAnchors& trust, unsigned threads) {
  WorkerPool pool(ThreadsFor(threads));
  VerifyReport report;
  // $1 is bound in both cases, so the condition for all shops has to mention it too.
  const std::string sql = "SELECT key, sha256, xml FROM tavsat_vault.coupons" +
                          std::string(cnpj.empty() ? " WHERE $1 = ''" : " WHERE cnpj = $1") + " ORDER BY issued, key";
  const bool read = db.ForEachBatch(sql, {cnpj}, [&](const PGresult* r) {
    const int n = PQntuples(r);
    // One slot a row: workers write to different elements and need no lock, and the order
    // survives.
    std::vector<std::string> problems(n);
    pool.ForEach(n, [&](std::size_t i) {
      problems[i] = Problem(PQgetvalue(r, i, 0), PQgetvalue(r, i, 1), std::string(PQgetvalue(r, i, 2), PQgetlength(r, i, 2)),
                            trust);
    });
    for (int i = 0; i < n; ++i)
      if (!problems[i].empty()) report.problems.push_back(std::string(PQgetvalue(r, i, 0)) + ": " + problems[i]);
    report.checked += n;
    return true;
  });
  // Problems and the count from batches read before the failure stay in the report.
  if (!read) report.failure = "the coupons cannot be read: " + db.error();
  return report;
}
