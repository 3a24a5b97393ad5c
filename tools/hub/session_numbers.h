// The session numbers the hub hands out: each till its own range of 899
// numbers (till 1: 100900-101798), taken in turn, so that none of a till's
// last 100 comes back; the hub's own calls take 1000-99999. Numbers are
// reserved on disk 256 at a time before they are handed out, so a restart
// goes on past every number already used (skipping 256 at most).
#pragma once

#include <map>
#include <mutex>
#include <string>

inline constexpr int kHubOwnCalls = -1;  // the "till" of the hub's own calls

class SessionNumbers {
 public:
  // Reads the file of an earlier run, if there is one; false with the reason
  // when it is there and is no such file.
  bool Open(const std::string& path, std::string* error);
  // The next number of a till (0-999, or kHubOwnCalls); false with the
  // reason when it could not be kept on disk.
  bool Next(int till, int* session, std::string* error);

  static int First(int till) { return till == kHubOwnCalls ? 1000 : 100000 + 900 * till; }
  static int Last(int till) { return till == kHubOwnCalls ? 99999 : First(till) + 898; }

 private:
  static int Advance(int till, int number, int by);
  std::mutex mu_;
  std::string path_;
  std::map<int, int> next_;      // the next number of each till
  std::map<int, int> reserved_;  // the first number past what the file covers
};
