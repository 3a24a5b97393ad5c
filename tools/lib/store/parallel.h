// The checks of many coupons spread over the cores, on threads that live as
// long as the work: each keeps what it learnt (a device's certificate, read
// once) from one batch to the next.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads to use: asked, or one a core when asked 0.
unsigned ThreadsFor(unsigned asked);

class WorkerPool {
 public:
  // threads in all, the caller's among them.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Calls each(i) for every i below n, on the pool's threads and the
  // caller's; returns when every call has returned.
  void ForEach(std::size_t n, const std::function<void(std::size_t)>& each);

 private:
  void Drain();
  void Work();
  std::mutex mu_;
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t)>* each_ = nullptr;
  std::size_t n_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t pending_ = 0;  // workers yet to finish this round
  std::uint64_t round_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};
