/*
 * Runs posted jobs on detached threads that are started on demand and share one queue. mu_ guards
 * the queue, both counts and draining_, and Work lets go of it while a job runs. No thread handles
 * are kept, so live_ is what Drain waits on before the object may go.
 */
#include "tools/platform/posix/request_threads.h"

#include <pthread.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace tplat {

void FitRequestStacks() {
  if constexpr (sizeof(void*) == 4) {
    constexpr std::size_t kStack = 512 * 1024;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    if (pthread_attr_setstacksize(&attr, kStack) == 0) (void)pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
}

void RequestThreads::Post(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(mu_);
  jobs_.push_back(std::move(job));
  if (idle_ > 0) {
    posted_.notify_one();
    return;
  }
  if (live_ >= cap_) return;
  try {
    std::thread([this] { Work(); }).detach();
    // The new thread needs mu_ first, so it cannot lower live_ before it is counted.
    ++live_;
    return;
  } catch (const std::system_error&) {
    // Past the threads the address space holds: a running thread takes it
    // when it is done; with none running, it is answered here.
    if (live_ > 0) return;
  }
  std::function<void()> now = std::move(jobs_.back());
  jobs_.pop_back();
  lock.unlock();
  now();
}

void RequestThreads::Work() {
  constexpr auto kIdleLife = std::chrono::seconds(10);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    ++idle_;
    const bool got = posted_.wait_for(lock, kIdleLife, [&] { return !jobs_.empty() || draining_; });
    --idle_;
    // Draining ends a thread only when the queue is empty; jobs still queued are run first.
    if (!got || jobs_.empty()) break;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  --live_;
  // Notified with mu_ held, so Drain cannot return and let ended_ be destroyed during the call.
  ended_.notify_all();
}

void RequestThreads::Drain() {
  std::unique_lock<std::mutex> lock(mu_);
  draining_ = true;
  posted_.notify_all();
  ended_.wait(lock, [&] { return live_ == 0; });
  draining_ = false;
}

}  // namespace tplat
