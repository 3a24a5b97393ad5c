// The threads that answer the hub's requests once they have arrived whole:
// a request may wait for the device for minutes, so each has a thread of its
// own, up to a cap; past it a request waits for a thread to come free. Idle
// threads wait a while for the next request before they end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tplat {

// A 32-bit process has room for a few hundred stacks of the default 8 MiB,
// and a request's thread needs far less: there, the threads the process
// makes after this get 512 KiB.
void FitRequestStacks();

class RequestThreads {
 public:
  explicit RequestThreads(std::size_t cap) : cap_(cap) {}
  RequestThreads(const RequestThreads&) = delete;
  RequestThreads& operator=(const RequestThreads&) = delete;
  ~RequestThreads() { Drain(); }

  // Never waits: the job runs on a free thread, a new one, or the first to
  // come free. Where no thread can be made at all, it runs on the caller's.
  void Post(std::function<void()> job);
  // Waits until every job posted has run and every thread has ended.
  void Drain();

 private:
  void Work();

  const std::size_t cap_;
  std::mutex mu_;
  std::condition_variable posted_, ended_;
  std::deque<std::function<void()>> jobs_;
  std::size_t live_ = 0, idle_ = 0;
  bool draining_ = false;
};

}  // namespace tplat
