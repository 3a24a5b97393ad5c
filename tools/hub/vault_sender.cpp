#include "hub/vault_sender.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "lib/kept/archived_reply.h"
#include "hub/reply_queue.h"
#include "lib/core/sha256.h"
#include "lib/core/whole_file.h"
#include "lib/store/ingest.h"
#include "lib/store/schema.h"
#include "lib/store/trust_store.h"
#include "lib/store/vault_store.h"

namespace fs = std::filesystem;

namespace {

// Coupons sent together, the replies held in memory while the database is
// away (the rest are read from the queue again), and the longest wait before
// the database is asked again.
constexpr std::size_t kBatch = 500;
constexpr std::size_t kHeld = 2 * kBatch;
constexpr auto kLongestPause = std::chrono::seconds(30);

}  // namespace

struct VaultSender::Connection {
  PgConnection db;
  TrustAnchors trust;
  std::unique_ptr<VaultStore> store;
};

std::unique_ptr<VaultSender> VaultSender::Make(const std::string& conninfo, const std::string& queueDir,
                                               const std::string& refusedDir, std::string* error) {
  for (const std::string& dir : {queueDir, refusedDir}) {
    if (!MakeQueueFolder(dir, error)) {
      *error = "cannot make the vault's queue folder " + dir;
      return nullptr;
    }
  }
  if (const std::string problem = ConnectionStringProblem(conninfo); !problem.empty()) {
    *error = "--vault: " + problem;
    return nullptr;
  }
  return std::unique_ptr<VaultSender>(new VaultSender(conninfo, queueDir, refusedDir));
}

// The thread starts inside the initializer list, so worker_ must stay the last member declared:
// Serve uses the mutex, the flags and the paths at once.
VaultSender::VaultSender(std::string conninfo, std::string queueDir, std::string refusedDir)
    : conninfo_(std::move(conninfo)),
      queueDir_(std::move(queueDir)),
      refusedDir_(std::move(refusedDir)),
      target_(MaskedConnection(conninfo_)),
      worker_([this] { Serve(); }) {}

VaultSender::~VaultSender() {
  {
    // Set under the lock, or the worker could test the flag, miss the notify and sleep on. Serve
    // looks at it between passes, so join waits for the pass in hand.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

bool VaultSender::Queue(const std::string& name, const std::string& kept, const SatReply& reply, std::string* error) {
  const std::string queued = (fs::path(queueDir_) / name).string();
  if (!EnqueueReply(queued, kept, reply.text, error)) return false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    queued_ = true;
    if (held_.size() < kHeld) held_[queued] = reply;
  }
  wake_.notify_all();
  return true;
}

std::size_t VaultSender::Waiting() const { return QueuedReplies(queueDir_).size(); }

std::size_t VaultSender::Sent() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sent_;
}

std::string VaultSender::LastFault() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lastFault_;
}

void VaultSender::Serve() {
  auto pause = std::chrono::seconds(1);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (stopping_) return;
      // Cleared before the folder is listed: a coupon queued during the pass raises it again, and
      // the wait below returns at once.
      queued_ = false;
    }
    const bool sent = SendWaiting();
    std::unique_lock<std::mutex> lock(mu_);
    if (sent) pause = std::chrono::seconds(1);
    // A new coupon wakes the sender; a failed send is tried again later, and
    // later still each time it fails.
    wake_.wait_for(lock, sent ? kLongestPause : pause, [&] { return stopping_ || (sent && queued_); });
    // Repeated failures wait 1, 2, 4, 8, 16 and then 30 s each; one good pass brings the pause
    // back to 1 s.
    if (!sent) pause = std::min<std::chrono::seconds>(pause * 2, kLongestPause);
  }
}

std::optional<ArchivedReply> VaultSender::Held(const std::string& file) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (const auto it = held_.find(file); it != held_.end()) return KeptReplyOf(it->second);
  }
  std::string text;
  if (!ReadWhole(file, &text)) return std::nullopt;
  return ReadArchivedReply(text);
}

bool VaultSender::SendWaiting() {
  auto fail = [this](const std::string& why) {
    std::lock_guard<std::mutex> lock(mu_);
    lastFault_ = why;
    db_.reset();
    return false;
  };
  // One listing a pass: a file that cannot be read waits for the next pass
  // instead of holding this one; what comes meanwhile wakes the next at once.
  const std::vector<std::string> files = QueuedReplies(queueDir_);
  for (std::size_t from = 0; from < files.size(); from += kBatch) {
    if (!db_) {
      auto c = std::make_unique<Connection>();
      std::string error;
      if (!c->db.Open(conninfo_, &error)) return fail(error);
      if (SchemaVersion(c->db) < NewestMigration()) return fail("the database holds no vault of this version (run tavsat-vault init)");
      // The anchors as they stand when the sender connects.
      if (!LoadTrust(c->db, &c->trust, &error)) return fail(error);
      if (c->trust.size() == 0) return fail(NoTrustProblem());
      c->store = std::make_unique<VaultStore>(c->db);
      db_ = std::move(c);
    }
    std::vector<KeptCoupon> batch;
    std::vector<std::string> done, refused;
    for (std::size_t i = from; i < files.size() && i < from + kBatch; ++i) {
      std::optional<ArchivedReply> r = Held(files[i]);
      if (!r) continue;
      // A sale the device refused issued no coupon: nothing to keep.
      if (r->kind == ArchivedKind::kNoCoupon) done.push_back(files[i]);
      if (r->kind != ArchivedKind::kCoupon) {
        if (r->kind == ArchivedKind::kDamaged) refused.push_back(files[i]);
        continue;
      }
      if (!CouponProblem(r->reply.document->read, db_->trust).empty()) {
        refused.push_back(files[i]);
        continue;
      }
      const std::string sha = Sha256Hex(r->xml());
      batch.push_back(ToKeep(r->coupon(), r->xml(), sha, r->reply.session, fs::path(files[i]).filename().string()));
      batch.back().name = files[i];
      done.push_back(files[i]);
    }
    KeepOutcome out;
    if (!db_->store->Keep(batch, &out)) return fail(out.failure);
    refused.insert(refused.end(), out.refusedNames.begin(), out.refusedNames.end());
    std::error_code ec;
    // What the vault refused waits beside the queue for a person, never sent again.
    for (const std::string& f : refused) fs::rename(f, fs::path(refusedDir_) / fs::path(f).filename(), ec);
    for (const std::string& f : done)
      if (std::find(refused.begin(), refused.end(), f) == refused.end()) fs::remove(f, ec);
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string& f : done) held_.erase(f);
    for (const std::string& f : refused) held_.erase(f);
    sent_ += out.added;
    lastFault_ = refused.empty() ? "" : std::to_string(refused.size()) + " coupon(s) refused by the vault, kept in " + refusedDir_;
  }
  return true;
}
