// Base64 and the clock, for the documents the device returns.
#include <ctime>

#include "emulator/emulator.h"
#include "zyt_utils/zyt_utils.h"

// Encodes bytes through ZYT_Base64Encoder and formats the current local time with strftime.
std::string Base64(const std::string& in) {
  if (in.empty()) return {};
  // Four characters per started group of three bytes, plus one spare: 4 bytes reserve 9.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  std::uint64_t len = 0;
  ZYT_Base64Encoder(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out.data(), &len);
  out.resize(len);
  return out;
}

std::string Now(const char* fmt) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}
