// The hub's coupons sent on to tavsat-vault: each sale's and cancellation's
// reply is queued on the disk before it goes to the till, as a second name of
// the file the hub's archive kept (no second copy of its bytes), and a thread
// of its own sends what waits whenever the database answers, from the reply
// already read. A kill loses nothing; a coupon sent twice is kept once, since
// its key decides.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "lib/kept/archived_reply.h"

class VaultSender {
 public:
  // Sends to the database of conninfo what waits in queueDir (made here), and
  // moves what the vault refuses to refusedDir. Null with the reason when
  // this hub cannot send (a build without PostgreSQL, a folder not made).
  static std::unique_ptr<VaultSender> Make(const std::string& conninfo, const std::string& queueDir,
                                           const std::string& refusedDir, std::string* error);
  ~VaultSender();  // stops at once: what waits is sent by the next start
  VaultSender(const VaultSender&) = delete;
  VaultSender& operator=(const VaultSender&) = delete;

  // Queues one reply under its archive file name: the archive's file at kept
  // where there is one, else a copy of its own; false with the reason.
  bool Queue(const std::string& name, const std::string& kept, const SatReply& reply, std::string* error);
  // For the status page: the database (its password masked), the coupons
  // waiting, the coupons sent since start, the last fault (empty once a send works).
  const std::string& target() const { return target_; }
  std::size_t Waiting() const;
  std::size_t Sent() const;
  std::string LastFault() const;

 private:
  VaultSender(std::string conninfo, std::string queueDir, std::string refusedDir);
  void Serve();
  bool SendWaiting();  // false: the database failed, try again later
  // A queued file's reply: the one held since it was queued, else read again;
  // nothing when the file cannot be read.
  std::optional<ArchivedReply> Held(const std::string& file);
  const std::string conninfo_, queueDir_, refusedDir_, target_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::string lastFault_;
  std::unordered_map<std::string, SatReply> held_;  // replies queued since start, by file name: not read again
  std::size_t sent_ = 0;
  bool stopping_ = false, queued_ = false;
  struct Connection;
  std::unique_ptr<Connection> db_;  // the sender thread's alone
  std::thread worker_;
};
