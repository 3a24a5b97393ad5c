// Builds a command line (STX, name, "|"-separated fields, ETX) into the
// shared buffer, bounded by it, and records where activation codes stand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/tavsat_api.h"

class CommandLine {
 public:
  explicit CommandLine(const char* name);
  CommandLine& session(std::int32_t number);  // reduced modulo 1,000,000, "%06d"
  CommandLine& integer(std::int32_t value);
  CommandLine& text(const char* value);       // NULL counts as empty
  CommandLine& secret(const char* value);     // an activation code
  // Ends the line with ETX and a NUL after it; false when it did not fit the
  // buffer.
  bool finish();
  std::size_t length() const { return len_; }
  // The session fields of the line, the sessions whose reply answers it.
  const ReplySessions& sessions() const { return sessions_; }

 private:
  void append(const char* bytes, std::size_t n);
  std::size_t len_ = 0;
  bool overflow_ = false;
  ReplySessions sessions_;
};

// The reduced session number of a call.
std::int32_t ReducedSession(std::int32_t number);
