// The device's one queue: calls run one at a time, in arrival order, on one
// thread; a bounded number wait, and each waits at most until its deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lib/core/sat_reply.h"

using HubClock = std::chrono::steady_clock;

class CallQueue {
 public:
  explicit CallQueue(std::size_t limit);
  ~CallQueue();
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  enum class Outcome { kDone, kFull, kLate };
  // Runs job on the device's thread and waits for its reply until deadline.
  // kFull: the queue holds its limit already; kLate: the deadline passed (a
  // job not yet started then never runs, so nothing waits behind a caller
  // that has gone).
  Outcome Run(std::function<SatReply()> job, HubClock::time_point deadline, SatReply* reply);
  std::size_t Waiting() const;

 private:
  struct Call;
  void Serve();
  std::size_t WaitingLocked() const;
  const std::size_t limit_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<Call>> calls_;
  bool stopping_ = false;
  bool serving_ = false;  // the device's thread is running a call
  std::thread worker_;
};
