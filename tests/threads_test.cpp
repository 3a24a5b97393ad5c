// Calls from several threads of one process: each gets its own reply, its
// text stays as it was until the same thread's next call, and a thread that
// waits longer than the device lock would gets the lock's text.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"
#include "tavsat.h"

namespace {

using Clock = std::chrono::steady_clock;

class ThreadTest : public ScratchTest {};

TEST_F(ThreadTest, EachThreadGetsItsOwnReplyAndKeepsItUntilItsNextCall) {
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  constexpr int kThreads = 8, kCalls = 40;
  std::vector<std::vector<std::string>> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &faults] {
      for (int i = 0; i < kCalls; ++i) {
        char session[8];
        std::snprintf(session, sizeof session, "%06d", (t + 1) * 1000 + i);
        const char* reply = ConsultarSAT(std::stoi(session));
        const std::string copy = reply;
        if (copy.rfind(std::string(session) + "|08000|", 0) != 0) faults[t].push_back(session + (": " + copy));
        std::this_thread::yield();  // other threads' calls run meanwhile
        if (copy != reply) faults[t].push_back(std::string(session) + ": changed under the caller");
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(faults[t].empty()) << faults[t].front();
}

TEST_F(ThreadTest, ThreadThatWaitsLongerThanTheDeviceLockGetsItsText) {
  WriteEmulatorIni({{"SAT_TIMEOUT.ConsultarSAT", "10"}});
  FakeDevice device("{session}|08000|ok||", 7, {.replyDelayMs = 5000});
  std::string first;
  std::thread holder([&first] { first = ConsultarSAT(1); });
  EXPECT_TRUE(WaitUntil([&] { return !device.frames().empty(); }));  // the holder has the lock
  const auto t0 = Clock::now();
  const std::string second = ConsultarSAT(2);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  holder.join();
  EXPECT_EQ(second, "SAT Erro[-01002]Win Falha ao Durante Lock do SAT L[1986] F[Communicate] ");
  EXPECT_GE(ms, 3000);
  EXPECT_LT(ms, 4500);
  EXPECT_EQ(first, "000001|08000|ok||");
}

}  // namespace
