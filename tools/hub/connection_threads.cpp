#include "hub/connection_threads.h"

#include <pthread.h>

#include <system_error>
#include <thread>

void FitConnectionStacks() {
  if constexpr (sizeof(void*) == 4) {
    constexpr std::size_t kStack = 512 * 1024;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    if (pthread_attr_setstacksize(&attr, kStack) == 0) (void)pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
}

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return live_ < cap_; });
  ++live_;
  // Past the threads that the address space holds, a connection waits for a
  // running one to end; with none running, it is served on this thread.
  for (;;) {
    try {
      std::thread([this, fn] {
        fn();
        Ended();
      }).detach();
      return;
    } catch (const std::system_error&) {
      if (live_ == 1) break;
      const std::size_t seen = live_;
      changed_.wait(lock, [&] { return live_ < seen; });
    }
  }
  lock.unlock();
  fn();
  Ended();
}

void ConnectionThreads::Ended() {
  std::lock_guard<std::mutex> done(mu_);
  --live_;
  changed_.notify_all();
}

void ConnectionThreads::shutdown() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return live_ == 0; });
}
