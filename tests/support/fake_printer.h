// A network receipt printer of the tests' own (fake_printer.py): a socket
// on 127.0.0.1 that records what it is sent and answers the status requests
// as it is told.
#pragma once

#include <filesystem>
#include <string>

#include "support/test_env.h"

// It answers the status requests with status ("16,12,12": online, no fault,
// paper present; "none": no answer).
class FakePrinter {
 public:
  FakePrinter(const std::string& out, const std::string& status) : out_(out) {
    EXPECT_TRUE(tplat::Spawn({"/usr/bin/python3", TAVSAT_TEST_SUPPORT "/fake_printer.py", out, "--status", status},
                             &child_));
    port_ = tplat::ReadLine(child_, 10000);
  }
  ~FakePrinter() { tplat::Stop(&child_); }
  std::string destination() const { return "tcp://127.0.0.1:" + port_; }
  const std::string& port() const { return port_; }
  // What it was sent, once the tool has ended and it has written it all.
  std::string received() const { return received(1); }
  // The same once at least n bytes came.
  std::string received(std::size_t n) const {
    std::string bytes;
    (void)WaitUntil([&] { return std::filesystem::exists(out_) && (bytes = ReadFile(out_)).size() >= n; }, 10000);
    return bytes;
  }

 private:
  std::string out_, port_;
  tplat::Child child_;
};
