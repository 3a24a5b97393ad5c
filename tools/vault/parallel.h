// The checks of many coupons spread over the cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// The threads to use: asked, or one a core when asked 0.
inline unsigned ThreadsFor(unsigned asked) { return asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency()); }

// Calls each(i) for every i below n, on that many threads (this one among them).
template <typename Each>
void ParallelFor(std::size_t n, unsigned threads, const Each& each) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < n;) each(i);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < n; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}
