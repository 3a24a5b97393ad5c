#include "hub/connection_threads.h"

#include <thread>

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return live_ < cap_; });
  ++live_;
  lock.unlock();
  std::thread([this, fn = std::move(fn)] {
    fn();
    std::lock_guard<std::mutex> done(mu_);
    --live_;
    changed_.notify_all();
  }).detach();
}

void ConnectionThreads::shutdown() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return live_ == 0; });
}
