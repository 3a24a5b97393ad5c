#include "hub/session_numbers.h"

#include <sstream>

#include "lib/core/whole_file.h"

bool SessionNumbers::Open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  path_ = path;
  next_.clear();
  reserved_.clear();
  std::string text;
  if (!ReadWhole(path, &text)) return true;
  std::istringstream in(text);
  int till = 0, next = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    if (!(fields >> till >> next) || till < kHubOwnCalls || till > 999 || next < First(till) || next > Last(till)) {
      *error = path + " is not a file of session numbers (line \"" + line + "\")";
      return false;
    }
    next_[till] = reserved_[till] = next;
  }
  return true;
}

int SessionNumbers::Advance(int till, int number, int by) {
  const int size = Last(till) - First(till) + 1;
  return First(till) + (number - First(till) + by) % size;
}

bool SessionNumbers::Next(int till, int* session, std::string* error) {
  // A synced write every 256 calls of a till keeps it out of all but one call
  // in 256; a restart skips at most as many, far short of the range's 899 less
  // the 100 that must not come back.
  constexpr int kReservation = 256;
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = next_.find(till);
  const int now = it == next_.end() ? First(till) : it->second;
  const auto held = reserved_.find(till);
  if (held == reserved_.end() || held->second == now) {
    std::map<int, int> after = reserved_;
    after[till] = Advance(till, now, kReservation);
    std::string text;
    for (const auto& [t, n] : after) text += std::to_string(t) + " " + std::to_string(n) + "\n";
    if (!WriteThroughTemporary(path_, text, error)) return false;
    reserved_ = std::move(after);
  }
  next_[till] = Advance(till, now, 1);
  *session = now;
  return true;
}
