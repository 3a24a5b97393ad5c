// tavsat-vault on a PostgreSQL server that the benchmark starts (syncing its
// commits, as a real one does): ingest of signed coupons of 1,000 shops over
// 12 months, one export folder a shop, each signature verified; then report
// of one shop and one month, find by key, and the database's size.
//
//   vault_bench [COUPONS]   (default 1,000,000; TAVSAT_VAULT_BENCH_COUPONS too)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/postgres_server.h"
#include "support/signed_coupons.h"
#include "lib/store/kept_documents.h"
#include "lib/store/parallel.h"
#include "lib/store/report.h"

namespace {

using Clock = std::chrono::steady_clock;
// The report loop asks for shops 500 to 520, so this must stay above 520.
constexpr int kShops = 1000;
constexpr int kKeys = 16;  // device certificates, shared out among the shops

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Pads n with zeros on the left: Digits(7, 4) is "0007". n must be non-negative and fit in width,
// because a longer number would wrap the unsigned subtraction.
std::string Digits(long n, std::size_t width) {
  std::string s = std::to_string(n);
  return std::string(width - s.size(), '0') + s;
}

// Shop s: its CNPJ (check digits aside, which the vault does not judge) and its device.
MadeCoupon ShopCoupon(int shop, int i, int perShop) {
  // The result depends on the arguments alone, so main can rebuild any coupon, and from it its
  // key, without keeping a list of those made.
  MadeCoupon c;
  c.cnpj = Digits(10000000 + shop, 8) + "000100";
  c.serial = Digits(900000000 + shop, 9);
  c.number = i + 1;
  const int month = i * 12 / perShop;  // the shop's coupons spread over the year
  // Subtracts the month's first index, month * perShop / 12 rounded up. With perShop 1000, i = 84
  // is the first of month 1 (84 - 1011 / 12 = 0), and i = 83 is still month 0, with inMonth 83.
  const int inMonth = i - (month * perShop + 11) / 12;
  // Days stop at 28, so the date exists in every month; each 28 coupons move the hour on, from 8
  // to 19. inMonth 83 gives day 28 at 10:23.
  c.day = "2026" + Digits(month + 1, 2) + Digits(1 + inMonth % 28, 2);
  c.time = Digits(8 + inMonth / 28 % 12, 2) + Digits(inMonth % 60, 2) + "00";
  c.total = std::to_string(1 + i % 97) + "." + Digits(i % 100, 2);
  return c;
}

std::vector<std::string> MakeFolders(const std::string& root, int coupons, const std::vector<CouponSigner>& signers) {
  // A remainder is dropped, and below 1,000 coupons each shop still gets one.
  const int perShop = std::max(1, coupons / kShops);
  // Sized before the workers start, so each one writes only its own shop's element and needs no
  // lock.
  std::vector<std::string> dirs(kShops);
  WorkerPool(ThreadsFor(0)).ForEach(kShops, [&](std::size_t shop) {
    std::vector<std::pair<MadeCoupon, std::string>> made;
    for (int i = 0; i < perShop; ++i) {
      MadeCoupon c = ShopCoupon(static_cast<int>(shop), i, perShop);
      // Every 50th a cancellation of the sale before it.
      if (i % 50 == 49) c.cancels = MadeKey(made.back().first);
      // Shops share the signers by remainder: with 16 of them, shop 17 signs with signer 1.
      made.emplace_back(c, signers[shop % signers.size()].Signed(c));
    }
    dirs[shop] = root + "/shop" + Digits(static_cast<long>(shop), 4);
    WriteExportFolder(dirs[shop], made);
  });
  return dirs;
}

// Sorts its own copy, so the caller's order is kept. v must not be empty; the odd counts used here
// (21 and 201) have a true middle.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The argument wins over the environment variable.
  const char* asked = argc > 1 ? argv[1] : std::getenv("TAVSAT_VAULT_BENCH_COUPONS");
  const int coupons = asked != nullptr ? std::atoi(asked) : 1000000;
  const unsigned cores = std::thread::hardware_concurrency();
  if (const std::string missing = PostgresServer::Missing(); !missing.empty()) {
    std::printf("vault_bench: skipped (%s)\n", missing.c_str());
    return 0;
  }
  PostgresServer pg(0, true);
  if (!pg.ready()) {
    std::fprintf(stderr, "vault_bench: %s\n", pg.why().c_str());
    return 1;
  }
  const std::string root = scratch::MakeTempDir("tavsat-vault-bench");
  std::printf("tavsat-vault, %d coupons of %d shops over 12 months, %u cores\n", coupons, kShops, cores);
  Clock::time_point t = Clock::now();
  std::vector<CouponSigner> signers(kKeys);
  const std::vector<std::string> dirs = MakeFolders(root, coupons, signers);
  std::printf("  made and signed in %.1f s (not measured below)\n", Seconds(t));

  // Found relative to this program: build/bench/vault_bench leads to build/tavsat-vault.
  const std::string vault = (std::filesystem::path(argv[0]).parent_path().parent_path() / "tavsat-vault").string();
  std::vector<std::string> ingest = {vault, "--db", pg.conninfo(), "init"};
  tplat::Child child;
  if (!tplat::Spawn(ingest, &child) || tplat::Wait(&child) != 0) return 1;
  // The signers' authorities trusted, as an operator trusts the tax office's.
  std::vector<std::string> trust = {vault, "--db", pg.conninfo(), "trust", "add"};
  for (std::size_t i = 0; i < signers.size(); ++i) {
    trust.push_back(root + "/authority-" + std::to_string(i) + ".pem");
    // The temporary stream closes at the end of the statement, so each file is complete before the
    // trust command reads it.
    std::ofstream(trust.back()) << signers[i].authorityPem();
  }
  if (!tplat::Spawn(trust, &child) || tplat::Wait(&child) != 0) return 1;
  // Reuses the init command line: its last word is replaced, then the folders follow, so nothing
  // may be appended to it before this.
  ingest.back() = "ingest";
  ingest.insert(ingest.end(), dirs.begin(), dirs.end());
  // The time taken includes the process's start and exit.
  t = Clock::now();
  if (!tplat::Spawn(ingest, &child)) return 1;
  // The output is read to its end before the wait, so the child can't block on a full pipe; the
  // last line is kept as the summary.
  std::string line, summary;
  while (tplat::ReadLine(child, 600000, &line)) summary = line;
  const int status = tplat::Wait(&child);
  const double ingestSeconds = Seconds(t);
  std::printf("  ingest: %.0f coupons/s (goal: at least 20000), %.1f s; %s (exit %d)\n", coupons / ingestSeconds,
              ingestSeconds, summary.c_str(), status);

  PgConnection db;
  std::string error, text;
  if (!db.Open(pg.conninfo(), &error)) return 1;
  std::vector<double> reports, finds;
  for (int i = 0; i < 21; ++i) {
    t = Clock::now();
    // Only the CNPJ is used, and it depends on the shop alone, so index 0 of 1 will do. Each round
    // asks for another shop.
    const ReportAsk ask{ShopCoupon(500 + i, 0, 1).cnpj, "2026-06-01", "2026-06-30", false, false};
    if (!WriteReport(db, ask, &text, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    reports.push_back(Seconds(t) * 1000);
  }
  std::printf("  report of one shop and one month: %.2f ms median (goal: within 100 ms), %zu lines\n", Median(reports),
              static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  // A fixed seed, so that repeated runs look up the same coupons.
  std::mt19937 pick(7);
  // Must equal the value in MakeFolders, since a coupon's day and time derive from it.
  const int perShop = std::max(1, coupons / kShops);
  for (int i = 0; i < 201; ++i) {
    const MadeCoupon c = ShopCoupon(static_cast<int>(pick() % kShops), static_cast<int>(pick() % perShop), perShop);
    t = Clock::now();
    if (!FindCoupon(db, MadeKey(c), &text, &error)) return std::fprintf(stderr, "not found %s\n", error.c_str()), 1;
    finds.push_back(Seconds(t) * 1000);
  }
  std::printf("  find: %.2f ms median, %.2f ms at most (goal: within 5 ms)\n", Median(finds),
              *std::max_element(finds.begin(), finds.end()));
  PgResult size;
  if (db.Run("SELECT pg_database_size(current_database())", {}, &size)) {
    const double bytes = std::stod(PQgetvalue(size.get(), 0, 0));
    // For example, 2.5e9 bytes for 1,000,000 coupons is 2,500 bytes each, or 2.50 GB per million.
    std::printf("  database: %.0f MB, %.2f GB per million coupons\n", bytes / 1e6, bytes / coupons * 1e6 / 1e9);
  }
  std::error_code ec;
  // With an error code given, a failed removal neither throws nor changes the exit status, which
  // follows the ingest.
  std::filesystem::remove_all(root, ec);
  return status == 0 ? 0 : 1;
}
