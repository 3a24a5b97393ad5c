#include "hub/call_queue.h"

struct CallQueue::Call {
  std::function<SatReply()> job;
  HubClock::time_point deadline;
  bool finished = false, abandoned = false;
  SatReply reply;
  std::condition_variable done;
};

CallQueue::CallQueue(std::size_t limit) : limit_(limit), worker_([this] { Serve(); }) {}

CallQueue::~CallQueue() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  ready_.notify_all();
  worker_.join();
}

// While the device's thread is idle, the first call in line is the one it is
// about to take, not one that waits: how soon that thread wakes must not
// decide whether a till is refused.
std::size_t CallQueue::WaitingLocked() const {
  if (serving_ || calls_.empty()) return calls_.size();
  return calls_.size() - 1;
}

std::size_t CallQueue::Waiting() const {
  std::lock_guard<std::mutex> lock(mu_);
  return WaitingLocked();
}

CallQueue::Outcome CallQueue::Run(std::function<SatReply()> job, HubClock::time_point deadline, SatReply* reply) {
  auto call = std::make_shared<Call>();
  call->job = std::move(job);
  call->deadline = deadline;
  std::unique_lock<std::mutex> lock(mu_);
  if (WaitingLocked() >= limit_) return Outcome::kFull;
  calls_.push_back(call);
  ready_.notify_all();
  if (!call->done.wait_until(lock, deadline, [&] { return call->finished; })) {
    call->abandoned = true;
    return Outcome::kLate;
  }
  *reply = std::move(call->reply);
  return Outcome::kDone;
}

void CallQueue::Serve() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    ready_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
    if (stopping_) return;
    std::shared_ptr<Call> call = calls_.front();
    calls_.pop_front();
    if (call->abandoned || HubClock::now() >= call->deadline) continue;
    serving_ = true;
    lock.unlock();
    SatReply reply = call->job();
    lock.lock();
    serving_ = false;
    call->reply = std::move(reply);
    call->finished = true;
    call->done.notify_all();
  }
}
