// Base64 read strictly: the library's decoder takes any byte, and a damaged
// coupon must be told from a good one.
#include "lib/core/base64.h"

#include <array>
#include <cstdint>

// Gathers 6 bits a character and writes 3 bytes for every 4 characters. On false, out may still
// hold the groups decoded before the fault was met.
bool DecodeDeviceBase64(std::string_view text, std::string* out) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<int, 256> value{};
  value.fill(-1);
  for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = i;
  std::uint32_t bits = 0;
  int count = 0, padding = 0;
  out->clear();
  out->reserve(text.size() / 4 * 3);
  for (char ch : text) {
    if (ch == '\r' || ch == '\n' || ch == ' ' || ch == '\t') continue;
    if (ch == '=') {
      ++padding;
      continue;
    }
    const int v = value[static_cast<unsigned char>(ch)];
    // Once a "=" was seen no further data may follow, so two padded texts joined together are
    // refused.
    if (v < 0 || padding > 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out->push_back(static_cast<char>(bits >> 16));
      out->push_back(static_cast<char>(bits >> 8));
      out->push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // One character left over holds 6 bits, too few for a byte.
  if (count == 1 || padding > 2) return false;
  // Two characters hold 12 bits, the low 4 of them unused: "QQ" is 1040, and 1040 >> 4 is 65, "A".
  if (count == 2) out->push_back(static_cast<char>(bits >> 4));
  if (count == 3) {
    out->push_back(static_cast<char>(bits >> 10));
    out->push_back(static_cast<char>(bits >> 2));
  }
  return true;
}
