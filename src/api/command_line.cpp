/*
 * Assembles one command in gl_sSatPkt, each field starting with its own "|". Construction restarts
 * the shared buffer, so a line must be used before the next is begun. Once a piece does not fit,
 * later ones are ignored and finish() reports it.
 */
#include "api/command_line.h"

#include <cstdio>
#include <cstring>

#include "api/tavsat_api.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

namespace {
// The frame grows by the checksum byte and must stay NUL-terminated.
constexpr std::size_t kCapacity = GL_DEF_MAX_SAT_PKT_SIZE - 2;
}  // namespace

// Keeps the last six digits: 1234567 gives 234567. A negative number stays negative.
std::int32_t ReducedSession(std::int32_t number) { return number % 1000000; }

CommandLine::CommandLine(const char* name) {
  // Old offsets would point into the line now being overwritten.
  SAT_SecretsClear();
  const char stx = static_cast<char>(STX);
  append(&stx, 1);
  append(name, std::strlen(name));
}

void CommandLine::append(const char* bytes, std::size_t n) {
  // len_ never exceeds kCapacity, so the subtraction cannot wrap.
  if (overflow_ || n > kCapacity - len_) {
    overflow_ = true;
    return;
  }
  std::memcpy(gl_sSatPkt + len_, bytes, n);
  len_ += n;
  NoteWritten(gl_sSatPkt, len_);
}

CommandLine& CommandLine::session(std::int32_t number) {
  char field[16];
  int n = std::snprintf(field, sizeof field, "|%06d", ReducedSession(number));
  append(field, static_cast<std::size_t>(n));
  if (sessions_.count < 2) sessions_.numbers[sessions_.count++] = ReducedSession(number);
  return *this;
}

CommandLine& CommandLine::integer(std::int32_t value) {
  char field[16];
  int n = std::snprintf(field, sizeof field, "|%d", value);
  append(field, static_cast<std::size_t>(n));
  return *this;
}

CommandLine& CommandLine::text(const char* value) {
  append("|", 1);
  if (value != nullptr) append(value, std::strlen(value));
  return *this;
}

CommandLine& CommandLine::secret(const char* value) {
  // Skips the "|" that text() adds: with len_ 20 and an eight-digit code, the range is 21 to 29,
  // end excluded.
  const std::size_t begin = len_ + 1;
  text(value);
  SAT_SecretsAdd(begin, len_);
  return *this;
}

bool CommandLine::finish() {
  const char etx = static_cast<char>(ETX);
  append(&etx, 1);
  // Bytes a caller left past its last result never run on into the line.
  if (!overflow_) gl_sSatPkt[len_] = '\0';
  return !overflow_;
}
