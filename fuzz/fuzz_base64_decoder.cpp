// The Base64 decoder over any text, of any length, with an exact-size input.
#include <cstring>
#include <memory>

#include "zyt_utils/zyt_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::unique_ptr<char[]> text(new char[size]);  // no terminator: a read past the end shows
  std::memcpy(text.get(), data, size);
  std::unique_ptr<unsigned char[]> out(new unsigned char[size / 4 * 3 + 1]);
  std::uint64_t len = 0;
  if (ZYT_Base64Decoder(text.get(), size, out.get(), &len) > static_cast<std::int64_t>(size / 4 * 3)) __builtin_trap();
  return 0;
}
