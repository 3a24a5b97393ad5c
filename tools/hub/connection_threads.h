// Each connection on its own thread, so that idle or slow clients (a
// thousand open sockets, a body sent a byte a second) hold only their own
// thread and every other till is served at once; past the cap, a new
// connection waits for one to end (each ends by the read time-out).
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>

// A 32-bit process has room for a few hundred stacks of the default 8 MiB,
// fewer than the connections it must hold, and a connection's thread needs
// far less: there, the threads the process makes after this get 512 KiB.
void FitConnectionStacks();

class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t cap) : cap_(cap) {}
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;  // waits for every connection's thread to end

 private:
  void Ended();

  const std::size_t cap_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::size_t live_ = 0;
};
