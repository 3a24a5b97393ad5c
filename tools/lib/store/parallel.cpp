/*
 * Runs indexed jobs in rounds: ForEach publishes a job under the mutex, wakes the workers and
 * joins them in Drain, where each thread takes the next free index.
 */
#include "lib/store/parallel.h"

#include <algorithm>

unsigned ThreadsFor(unsigned asked) { return asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency()); }

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned t = 1; t < threads; ++t) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Drain() {
  for (std::size_t i; (i = next_++) < n_;) (*each_)(i);
}

void WorkerPool::ForEach(std::size_t n, const std::function<void(std::size_t)>& each) {
  std::unique_lock<std::mutex> lock(mu_);
  each_ = &each;
  n_ = n;
  next_ = 0;
  pending_ = threads_.size();
  ++round_;
  wake_.notify_all();
  lock.unlock();
  Drain();
  lock.lock();
  // Waits even for workers that got no index: one still in Drain would clash with the next round's
  // reset of n_ and next_.
  done_.wait(lock, [this] { return pending_ == 0; });
  each_ = nullptr;
}

void WorkerPool::Work() {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    // Comparing rounds keeps a worker from joining the same round twice.
    wake_.wait(lock, [&] { return stop_ || round_ != seen; });
    if (stop_) return;
    seen = round_;
    lock.unlock();
    Drain();
    lock.lock();
    if (--pending_ == 0) done_.notify_one();
  }
}
