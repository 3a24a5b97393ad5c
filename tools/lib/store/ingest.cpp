#include "lib/store/ingest.h"

#include <algorithm>
#include <filesystem>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <map>
#include <memory>

#include "lib/kept/coupon_export.h"
#include "lib/kept/manifest.h"
#include "lib/core/sha256.h"
#include "lib/core/whole_file.h"
#include "lib/custody/coupon_custody.h"
#include "lib/store/parallel.h"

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
  if (!fs::is_directory(dir, ec)) return out->refused.push_back(dir + ": not a folder" + whole), false;
  if (!ReadWhole(Named(dir, kManifestSha256), &text) || !ReadHashLines(text, &lines, &why))
    return out->refused.push_back(Named(dir, kManifestSha256) + ": missing or not sha256sum's lines" + whole), false;
  for (const HashLine& l : lines) f->listed[l.file] = l.sha256;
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
  std::sort(unlisted.begin(), unlisted.end());
  for (const std::string& name : unlisted) out->refused.push_back(Named(f->dir, name) + ": not in the manifest: not ingested");
}

struct Checked {
  std::vector<KeptCoupon> kept;
  std::vector<std::string> refused;
};

// A row of a folder's manifest waiting for its batch; the folder goes when
// its last row has been checked.
struct RowRef {
  std::shared_ptr<const Folder> folder;
  std::size_t row;
};

// One row's coupon read and checked: its problems, each naming the file;
// none when it may be kept.
std::vector<std::string> CheckRow(const Folder& f, const ManifestRow& r, const TrustAnchors& trust, KeptCoupon* k) {
  const fs::path path = fs::path(f.dir) / r.file;
  auto problem = [&r](const std::string& why) { return std::vector<std::string>{r.file + ": " + why}; };
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::is_symlink(status)) return problem("a link, not the coupon itself");
  if (!fs::is_regular_file(status) || fs::file_size(path, ec) > kLargestCoupon) return problem("missing, or no coupon's file");
  std::string xml;
  if (!ReadWhole(path.string(), &xml)) return problem("cannot be read");
  const auto line = f.listed.find(r.file);
  CouponDocument d;
  std::vector<std::string> problems = ExportedRowProblems(r, line == f.listed.end() ? nullptr : &line->second, xml, &d);
  if (!problems.empty()) return problems;
  if (std::string why = CouponProblem(d, trust); !why.empty()) return problem(why);
  *k = ToKeep(d.coupon, std::move(xml), r.sha256, r.session, r.source);
  k->name = path.string();
  return {};
}

Checked CheckRows(const std::vector<RowRef>& refs, const TrustAnchors& trust, WorkerPool& pool) {
  std::vector<KeptCoupon> kept(refs.size());
  std::vector<std::vector<std::string>> problems(refs.size());
  pool.ForEach(refs.size(), [&](std::size_t i) {
    problems[i] = CheckRow(*refs[i].folder, refs[i].folder->rows[refs[i].row], trust, &kept[i]);
  });
  Checked out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (problems[i].empty()) {
      out.kept.push_back(std::move(kept[i]));
      continue;
    }
    for (const std::string& p : problems[i]) out.refused.push_back(Named(refs[i].folder->dir, p));
  }
  return out;
}

}  // namespace

std::string CouponProblem(const CouponDocument& d, const TrustAnchors& trust) {
  if (std::string why = KeepingProblem(d.coupon); !why.empty()) return why;
  return CustodyProblem(d, &trust);
}

std::string CouponProblem(const std::string& xml, const TrustAnchors& trust, Coupon* coupon) {
  CouponDocument d;
  std::string why;
  if (!ReadCouponDocument(xml, &d, &why)) return "not a coupon (" + why + ")";
  if (why = CouponProblem(d, trust); why.empty()) *coupon = std::move(d.coupon);
  return why;
}

namespace {

// Batches kept by several connections at once: the database's work on one
// batch is its own backend's, so writers in parallel keep up with the checks.
class Writers {
 public:
  Writers(PgConnection& db, unsigned count) {
    stores_.emplace_back(std::make_unique<VaultStore>(db));
    for (unsigned i = 1; i < count; ++i) {
      auto c = std::make_unique<PgConnection>();
      std::string error;
      if (!db.OpenAnother(c.get(), &error)) break;  // fewer writers, not none
      stores_.emplace_back(std::make_unique<VaultStore>(*c));
      connections_.push_back(std::move(c));
    }
    outcomes_.resize(stores_.size());
    for (std::size_t i = 0; i < stores_.size(); ++i) threads_.emplace_back([this, i] { Write(i); });
  }
  // Queues a batch; false once a writer has failed. At most two batches a
  // writer wait, so that the checks never run far ahead of the database.
  bool Add(std::vector<KeptCoupon> batch) {
    std::unique_lock<std::mutex> lock(mu_);
    room_.wait(lock, [&] { return failed_ || queue_.size() < 2 * stores_.size(); });
    if (failed_) return false;
    queue_.push_back(std::move(batch));
    ready_.notify_one();
    return true;
  }
  // Waits for every batch; their outcomes added to out.
  void Finish(KeepOutcome* out) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (KeepOutcome& o : outcomes_) {
      out->added += o.added;
      out->alreadyKept += o.alreadyKept;
      out->refused.insert(out->refused.end(), o.refused.begin(), o.refused.end());
      out->refusedNames.insert(out->refusedNames.end(), o.refusedNames.begin(), o.refusedNames.end());
      out->notes.insert(out->notes.end(), o.notes.begin(), o.notes.end());
      if (out->failure.empty()) out->failure = o.failure;
    }
  }

 private:
  void Write(std::size_t i) {
    for (;;) {
      std::vector<KeptCoupon> batch;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [&] { return failed_ || closed_ || !queue_.empty(); });
        if (failed_ || queue_.empty()) return;
        batch = std::move(queue_.front());
        queue_.pop_front();
      }
      room_.notify_one();
      if (stores_[i]->Keep(batch, &outcomes_[i])) continue;
      std::lock_guard<std::mutex> lock(mu_);
      failed_ = true;
      room_.notify_all();
      ready_.notify_all();
      return;
    }
  }
  std::vector<std::unique_ptr<PgConnection>> connections_;
  std::vector<std::unique_ptr<VaultStore>> stores_;
  std::vector<KeepOutcome> outcomes_;
  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable ready_, room_;
  std::deque<std::vector<KeptCoupon>> queue_;
  bool failed_ = false, closed_ = false;
};

}  // namespace

KeepOutcome IngestFolders(PgConnection& db, const std::vector<std::string>& dirs, const TrustAnchors& trust,
                          unsigned threads, unsigned writers) {
  WorkerPool pool(ThreadsFor(threads));
  KeepOutcome out;
  Writers writing(db, std::max(1u, writers));
  // Batches cross folders, so that many small folders cost few transactions.
  std::vector<RowRef> waiting;
  auto flush = [&] {
    Checked c = CheckRows(waiting, trust, pool);
    waiting.clear();
    out.refused.insert(out.refused.end(), c.refused.begin(), c.refused.end());
    return writing.Add(std::move(c.kept));
  };
  bool going = true;
  for (std::size_t d = 0; going && d < dirs.size(); ++d) {
    auto f = std::make_shared<Folder>();
    if (!ReadManifest(dirs[d], f.get(), &out)) continue;
    RefuseStrays(f.get(), &out);
    for (std::size_t i = 0; going && i < f->rows.size(); ++i) {
      waiting.push_back({f, i});
      if (waiting.size() == kBatch) going = flush();
    }
  }
  if (going && !waiting.empty()) flush();
  writing.Finish(&out);
  // The writers' names come in the order their batches ended.
  std::sort(out.refused.begin(), out.refused.end());
  std::sort(out.notes.begin(), out.notes.end());
  return out;
}

std::string IngestSummary(const KeepOutcome& o) {
  std::string line = std::to_string(o.added) + " coupon" + (o.added == 1 ? "" : "s") + " added, " +
                     std::to_string(o.alreadyKept) + " already kept, " + std::to_string(o.refused.size()) + " refused";
  if (!o.failure.empty()) line += "; stopped: " + o.failure;
  return line;
}
