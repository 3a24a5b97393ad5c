// Bytes as hexadecimal digits, two a byte: lower case for the hashes that
// sha256sum writes, upper case for the big numbers of a signing key.
#pragma once

#include <string>
#include <string_view>

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

inline std::string HexOf(std::string_view bytes, const char* digits = kLowerHexDigits) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
