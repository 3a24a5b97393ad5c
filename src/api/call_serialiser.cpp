// The call lock of the process and the result buffer of each calling thread.
#include "api/call_serialiser.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "api/tavsat_api.h"

namespace {

// A flag under a mutex, waited for with a condition: a timed wait that every
// thread checker understands.
struct CallLock {
  std::mutex mu;
  std::condition_variable freed;
  bool busy = false;
};
CallLock g_callLock;
constexpr std::chrono::milliseconds kCallLockWait{3000};

// Never below this, so that a caller who writes a little past its text
// stays within the buffer.
constexpr std::size_t kLeastResultBytes = 64 * 1024;

struct ThreadResult {
  std::vector<char> text;
  std::size_t used = 0;  // the last result and its terminator
};
// The thread's copy, made at its first call and freed when it ends. Only
// the pointer is looked up per call: a thread-local with a constant start
// costs one lookup (three Win32 calls on Windows), one that is built on
// first use costs two.
thread_local ThreadResult* t_result = nullptr;
thread_local std::unique_ptr<ThreadResult> t_owned;

ThreadResult& ThisThreadsResult() {
  if (ThreadResult* r = t_result) return *r;
  t_owned = std::make_unique<ThreadResult>();
  t_result = t_owned.get();
  return *t_result;
}

}  // namespace

char* HoldThreadResult(const char* text, std::size_t length) {
  ThreadResult& r = ThisThreadsResult();
  if (r.text.size() < length + 1) r.text.resize(std::max(length + 1, kLeastResultBytes));
  std::memcpy(r.text.data(), text, length);
  // Nothing of a longer earlier result survives after the new one.
  std::fill(r.text.begin() + static_cast<std::ptrdiff_t>(length),
            r.text.begin() + static_cast<std::ptrdiff_t>(std::max(r.used, length + 1)), '\0');
  r.used = length + 1;
  return r.text.data();
}

bool EnterCall() {
  std::unique_lock<std::mutex> lock(g_callLock.mu);
  // A free lock is taken without the timed wait, which reads the clock.
  if (!g_callLock.busy) {
    g_callLock.busy = true;
    return true;
  }
  if (!g_callLock.freed.wait_for(lock, kCallLockWait, [] { return !g_callLock.busy; })) return false;
  g_callLock.busy = true;
  return true;
}

void LeaveCall() {
  {
    std::lock_guard<std::mutex> lock(g_callLock.mu);
    g_callLock.busy = false;
  }
  g_callLock.freed.notify_one();
}

char* CallLockBusyResult() {
  char text[128];
  const int n = std::snprintf(text, sizeof text, kLockBusyFormat, SAT_API_ERR_WIN_DEV_CONFIG, 1986, "Communicate");
  return HoldThreadResult(text, static_cast<std::size_t>(n));
}
