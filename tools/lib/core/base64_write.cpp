// Base64 written through the library's own encoder.
#include <cstdint>

#include "lib/core/base64.h"
#include "tavsat_shared.h"

std::string Base64(const std::string& in) {
  if (in.empty()) return {};
  // Four characters for each group of three bytes begun, and one byte more: 5 bytes give 4 * 2 + 1
  // = 9. The resize below cuts this to the length the encoder reports.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  std::uint64_t len = 0;
  ZYT_Base64Encoder(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out.data(), &len);
  out.resize(len);
  return out;
}

std::string Base64Lines(const std::string& in) {
  constexpr std::size_t kLine = 76;
  const std::string flat = Base64(in);
  std::string out;
  out.reserve(flat.size() + flat.size() / kLine * 2);
  // The break goes before each line but the first: 80 characters become 76, CR LF and 4.
  for (std::size_t at = 0; at < flat.size(); at += kLine) {
    if (at > 0) out += "\r\n";
    out.append(flat, at, kLine);
  }
  return out;
}
