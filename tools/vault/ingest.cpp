/*
 * Takes export folders into the vault. In each folder the CSV manifest is first proved against the
 * hash list, then repeated rows and unlisted files are refused, and the remaining rows are checked
 * in batches on several threads and passed to the store. Checking and writing overlap: one batch
 * is written in the background while the next is checked, and at most one write runs at a time.
 * Refusals, counts and a failure gather in one KeepOutcome; a refused folder lets the next one go
 * on, while a failed write ends the run.
 */
#include "vault/ingest.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>

#include "archive/coupon_export.h"
#include "archive/manifest.h"
#include "common/sha256.h"
#include "common/whole_file.h"
#include "vault/cfe_signature.h"
#include "vault/parallel.h"

namespace fs = std::filesystem;

namespace {

// A CF-e holds at most 1500 KB: a larger file is none, and is not read.
constexpr std::uintmax_t kLargestCoupon = 2u << 20;
// Coupons checked, then written, together: a batch is one transaction.
constexpr std::size_t kBatch = 4096;

struct Folder {
  std::string dir;
  std::vector<ManifestRow> rows;
  std::map<std::string, std::string> listed;  // manifest.sha256: file, hash
};

std::string Named(const std::string& dir, const std::string& file) { return (fs::path(dir) / file).string(); }

// The folder's manifest, whole and as manifest.sha256 has it; false (and the
// folder refused) when it cannot be trusted.
bool ReadManifest(const std::string& dir, Folder* f, KeepOutcome* out) {
  f->dir = dir;
  std::string text, csv, why;
  std::vector<HashLine> lines;
  const std::string whole = ": nothing of this folder was ingested";
  std::error_code ec;
  // The comma operator records the refusal and then yields false, so each of these returns does
  // both.
  if (!fs::is_directory(dir, ec)) return out->refused.push_back(dir + ": not a folder" + whole), false;
  if (!ReadWhole(Named(dir, kManifestSha256), &text) || !ReadHashLines(text, &lines, &why))
    return out->refused.push_back(Named(dir, kManifestSha256) + ": missing or not sha256sum's lines" + whole), false;
  for (const HashLine& l : lines) f->listed[l.file] = l.sha256;
  // The bytes that were hashed are the ones parsed below, so the rows come from the very text the
  // hash covers. If the list has no line for the CSV, operator[] gives an empty string, which
  // equals no hash, and the folder is refused.
  if (!ReadWhole(Named(dir, kManifestCsv), &csv) || f->listed[kManifestCsv] != Sha256Hex(csv))
    return out->refused.push_back(Named(dir, kManifestCsv) + ": missing, or not what " + kManifestSha256 + " says" + whole),
           false;
  if (!ReadManifestCsv(csv, &f->rows, &why))
    return out->refused.push_back(Named(dir, kManifestCsv) + ": " + why + whole), false;
  return true;
}

// Rows of the manifest given twice, files it does not account for: named and left out.
void RefuseStrays(Folder* f, KeepOutcome* out) {
  std::map<std::string, int> rowsOf;
  std::vector<ManifestRow> once;
  for (ManifestRow& r : f->rows) {
    // The first row of a file is kept and each further one named: three rows for one file give one
    // kept and two refusals. r is moved from only in the branch that does not read it afterwards.
    if (++rowsOf[r.file] == 1) once.push_back(std::move(r));
    else out->refused.push_back(Named(f->dir, r.file) + ": a second row in " + kManifestCsv + ": not ingested");
  }
  f->rows = std::move(once);
  for (const auto& [file, sha] : f->listed)
    if (file != kManifestCsv && rowsOf.count(file) == 0)
      out->refused.push_back(Named(f->dir, file) + ": in " + kManifestSha256 + " without a row in " + kManifestCsv);
  std::error_code ec;
  std::vector<std::string> unlisted;
  for (const fs::directory_entry& e : fs::directory_iterator(f->dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name != kManifestCsv && name != kManifestSha256 && rowsOf.count(name) == 0) unlisted.push_back(name);
  }
  // A directory is listed in no fixed order; sorting gives the same report for the same folder.
  std::sort(unlisted.begin(), unlisted.end());
  for (const std::string& name : unlisted) out->refused.push_back(Named(f->dir, name) + ": not in the manifest: not ingested");
}

// The result of one batch, apart from the KeepOutcome, which a running write may be filling.
struct Checked {
  std::vector<KeptCoupon> kept;
  std::vector<std::string> refused;
};

// One row's coupon read and checked; empty problems when it may be kept.
std::vector<std::string> CheckRow(const Folder& f, const ManifestRow& r, KeptCoupon* k) {
  const fs::path path = fs::path(f.dir) / r.file;
  std::error_code ec;
  // symlink_status looks at the link itself, where status would follow it and report the target.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::is_symlink(status)) return {"a link, not the coupon itself"};
  // On an error file_size returns the largest value of its type, so a size that cannot be read is
  // refused here too.
  if (!fs::is_regular_file(status) || fs::file_size(path, ec) > kLargestCoupon) return {"missing, or no coupon's file"};
  std::string xml;
  if (!ReadWhole(path.string(), &xml)) return {"cannot be read"};
  const auto line = f.listed.find(r.file);
  Coupon c;
  std::vector<std::string> problems = ExportedRowProblems(r, line == f.listed.end() ? nullptr : &line->second, xml, &c);
  // The signature is checked only for a coupon that agrees with its row; k is filled only after
  // both have passed.
  if (!problems.empty()) return problems;
  if (std::string why = CouponProblem(xml, c); !why.empty()) return {r.file + ": " + why};
  *k = ToKeep(c, std::move(xml), r.sha256, r.session, r.source);
  k->name = path.string();
  return {};
}

Checked CheckRows(const Folder& f, std::size_t from, std::size_t to, unsigned threads) {
  // Both vectors have their full size before the threads start, and each index is written by one
  // call alone, so no lock is needed and the results keep the manifest's order.
  std::vector<KeptCoupon> kept(to - from);
  std::vector<std::vector<std::string>> problems(to - from);
  ParallelFor(to - from, threads, [&](std::size_t i) { problems[i] = CheckRow(f, f.rows[from + i], &kept[i]); });
  Checked out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (problems[i].empty()) {
      out.kept.push_back(std::move(kept[i]));
      continue;
    }
    // The row's own problems name the file already; the others name it here.
    for (const std::string& p : problems[i])
      out.refused.push_back(Named(f.dir, p.rfind(f.rows[from + i].file, 0) == 0 ? p : f.rows[from + i].file + ": " + p));
  }
  return out;
}

}  // namespace

std::string CouponProblem(const std::string& xml, const Coupon& coupon) {
  // Only the first problem is returned: a coupon whose fields fail is not checked for its
  // signature.
  if (std::string why = KeepingProblem(coupon); !why.empty()) return why;
  if (std::string why = SignatureProblem(xml); !why.empty()) return "its signature: " + why;
  return {};
}

KeepOutcome IngestFolders(PgConnection& db, const std::vector<std::string>& dirs, unsigned threads) {
  threads = ThreadsFor(threads);
  KeepOutcome out;
  VaultStore store(db);
  // The database writes one batch while the next is checked.
  std::vector<KeptCoupon> writing;
  // Declared after writing and so destroyed before it: a future from std::async waits for its task
  // when destroyed, while the batch still exists.
  std::future<bool> written;
  // True before the first batch, when there is no write to wait for. get() also empties the
  // future, so a second call does not wait again.
  auto joined = [&] { return !written.valid() || written.get(); };
  for (const std::string& dir : dirs) {
    Folder f;
    if (!ReadManifest(dir, &f, &out)) continue;
    RefuseStrays(&f, &out);
    for (std::size_t from = 0; from < f.rows.size(); from += kBatch) {
      // 5000 rows give two batches, 0 to 4096 and 4096 to 5000.
      Checked c = CheckRows(f, from, std::min(f.rows.size(), from + kBatch), threads);
      // The running write uses writing and out by reference, so it must end before the lines below
      // change them. If it failed, the batch just checked is dropped.
      if (!joined()) return out;
      out.refused.insert(out.refused.end(), c.refused.begin(), c.refused.end());
      writing = std::move(c.kept);
      written = std::async(std::launch::async, [&] { return store.Keep(writing, &out); });
    }
  }
  // Waits for the last batch, so that its counts are in out before it is returned.
  joined();
  return out;
}

std::string IngestSummary(const KeepOutcome& o) {
  std::string line = std::to_string(o.added) + " coupon" + (o.added == 1 ? "" : "s") + " added, " +
                     std::to_string(o.alreadyKept) + " already kept, " + std::to_string(o.refused.size()) + " refused";
  if (!o.failure.empty()) line += "; stopped: " + o.failure;
  return line;
}
