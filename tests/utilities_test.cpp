// CNPJ and CPF check digits, Base64 against the standard alphabet, ShowHex,
// and the scans of long texts.
#include <cstring>
#include <random>

#include "platform/platform.h"
#include "support/test_env.h"
#include "zyt_utils/zyt_utils.h"

namespace {

TEST(TaxIdTest, Cnpj) {
  struct Case { const char* text; std::int32_t rc; };
  // Separate codes tell a short text (-3004), a long one (-3005), a letter in the plain form
  // (-3003) or the punctuated form (-3002), a misplaced mark (-3006) and wrong check digits
  // (-3007). For 112223330001 the first weighted sum is 102, which leaves 3 by 11, so the digit is
  // 11 - 3 = 8; with the 8 included the sum is 120, which leaves 10, so the second digit is 1.
  const Case cases[] = {{"11.222.333/0001-81", 0},      {"11222333000181", 0},       {"11.222.333/0001-82", -3007},
                        {"99.999.999/0001-91", 0},      {"11.222.333/0001-8", -3004}, {"112223330001811", -3005},
                        {"1122233300018a", -3003},      {"11.222.333/0001-8x", -3002}, {"11..222.333/0001-8", -3006},
                        {"1.1.2.2.2.3.3.3.0", -3004}, {"", -3004}};
  for (const Case& c : cases) EXPECT_EQ(ZYT_Check_CNPJ(c.text), c.rc) << c.text;
  EXPECT_EQ(ZYT_Check_CNPJ(nullptr), -3001);
}

TEST(TaxIdTest, Cpf) {
  struct Case { const char* text; std::int32_t rc; };
  // The codes run parallel to those for CNPJ, ten higher, except that a misplaced mark gives -3017
  // and wrong check digits share -3007. The text with the missing dot still has the full 14
  // characters, so it is its layout that is refused, not its length.
  const Case cases[] = {{"123.456.789-09", 0},    {"12345678909", 0},       {"123.456.789-08", -3007},
                        {"111.444.777-35", 0},    {"1234567890", -3014},    {"123456789091", -3015},
                        {"1234567890x", -3013},   {"123.456.789-0x", -3012}, {"123.4567890-09", -3017},
                        {"123.456.78-09", -3014}};
  for (const Case& c : cases) EXPECT_EQ(ZYT_Check_CPF(c.text), c.rc) << c.text;
  EXPECT_EQ(ZYT_Check_CPF(nullptr), -3011);
  // The second argument is the position of the digit wanted, 10 or 11. For 123456789 the weighted
  // sum is 210, which leaves 1 by 11, and a remainder below 2 gives 0. With that 0 included the
  // sum is 255, which leaves 2, so the digit is 11 - 2 = 9.
  EXPECT_EQ(ZYT_GetCPFCheckDigit("12345678909", 10), 0);
  EXPECT_EQ(ZYT_GetCPFCheckDigit("12345678909", 11), 9);
  EXPECT_EQ(ZYT_GetCPFCheckDigit("123", 10), -3017);
  EXPECT_EQ(ZYT_GetCPFCheckDigit(nullptr, 10), -3017);
}

// An independent encoder of RFC 4648, to check the codec against.
std::string Reference(const std::string& in) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // bits counts the low bits of value not yet written out. Older bits are shifted off the top of
  // value, which is harmless because the mask reads only six at a time.
  unsigned bits = 0, value = 0;
  for (unsigned char c : in) {
    value = (value << 8) | c;
    bits += 8;
    while (bits >= 6) out += kAlphabet[(value >> (bits -= 6)) & 63];
  }
  // Two or four bits can be left over, and they are filled with zeros on the right. For "a", 0x61,
  // the first six bits are 24, Y; the last two, 01, become 010000, 16, Q; padding then makes it
  // YQ==.
  if (bits > 0) out += kAlphabet[(value << (6 - bits)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

TEST(Base64Test, AgreesWithTheStandardOnEveryLengthUpTo1000) {
  // The fixed seed gives the same bytes on each run, so a failing length can be reproduced.
  std::mt19937 rng(3);
  // Starts at 1 because empty input is refused with -1, checked at the end. Consecutive lengths go
  // through the three padding cases in turn.
  for (size_t len = 1; len <= 1000; ++len) {
    std::string data(len, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::vector<char> text(len * 2 + 8);
    std::uint64_t textLen = 0;
    const std::int64_t rc =
        ZYT_Base64Encoder(reinterpret_cast<const unsigned char*>(data.data()), len, text.data(), &textLen);
    // The length comes back twice, as the result and through the pointer, and the two must agree.
    ASSERT_EQ(rc, static_cast<std::int64_t>(textLen));
    ASSERT_EQ(std::string(text.data(), textLen), Reference(data)) << len;
    std::vector<unsigned char> back(len + 8);
    std::uint64_t backLen = 0;
    ASSERT_EQ(ZYT_Base64Decoder(text.data(), textLen, back.data(), &backLen), static_cast<std::int64_t>(len));
    ASSERT_EQ(std::string(reinterpret_cast<char*>(back.data()), backLen), data) << len;
  }
  std::uint64_t n = 99;
  char out[8];
  EXPECT_EQ(ZYT_Base64Encoder(reinterpret_cast<const unsigned char*>(""), 0, out, &n), -1);
}

TEST(Base64Test, EdgeCases) {
  struct Case { const char* text; const char* bytes; std::int64_t rc; };
  // Only whole groups of four are decoded: YWJjYQ gives abc and drops the unfinished YQ, and YQ
  // alone gives nothing. Neither counts as an error; the result is simply the number of bytes
  // decoded.
  const Case cases[] = {{"YQ==", "a", 1}, {"YWI=", "ab", 2}, {"YWJj", "abc", 3}, {"YWJjYQ", "abc", 3},
                        {"YQ", "", 0},    {"=", "", 0},      {"", "", 0}};
  for (const Case& c : cases) {
    const std::string in = c.text;
    // The text sits at the end of its buffer, so a read past it would show.
    std::unique_ptr<char[]> exact(new char[in.size() + 1]);
    // Copies the characters without a terminator, so the decoder has to go by the length it is
    // given.
    std::memcpy(exact.get(), in.data(), in.size());
    // Zeroed so that the decoded bytes end in a null for the string comparison below.
    unsigned char out[16] = {};
    // A value no case expects, so a decoder that left the length unset, even for empty input,
    // would be noticed.
    std::uint64_t len = 77;
    EXPECT_EQ(ZYT_Base64Decoder(exact.get(), in.size(), out, &len), c.rc) << c.text;
    EXPECT_EQ(len, static_cast<std::uint64_t>(c.rc));
    EXPECT_STREQ(reinterpret_cast<char*>(out), c.bytes);
  }
  unsigned char out[4];
  EXPECT_EQ(ZYT_Base64Decoder("YQ==", 4, out, nullptr), -101);
  EXPECT_EQ(ZYT_Base64DecTblFree(), 1);  // every call frees its table
  EXPECT_EQ(ZYT_Base64_Test01(), 24);
}

TEST(ShowHexTest, RendersBoundedHex) {
  const unsigned char bytes[] = {0x02, 0x41, 0xFF};
  EXPECT_STREQ(ShowHex(bytes, 3), "0241FF");
  EXPECT_STREQ(ShowHex(bytes, 0), "");
  EXPECT_STREQ(ShowHex(bytes, -1), "");
  const std::string many(3000, 'A');
  // 3000 bytes would need 6000 digits; the text is cut at 4088, which is 2044 whole bytes.
  EXPECT_EQ(std::strlen(ShowHex(many.data(), 3000)), 4088u);
}

// Every start alignment, length and position of the byte sought, with bytes
// of the high half around it (0x80 and 0xFF trip a careless word test): the
// scans find what a byte-by-byte scan finds, and read nothing past the end.
TEST(ByteScanTest, AgreesWithAByteByByteScan) {
  for (const char sought : {'\0', '\n', '\x03', '\x80'}) {
    for (std::size_t start = 0; start < 8; ++start) {
      for (std::size_t n = 0; n <= 40; ++n) {
        // at equal to n stands for a range without the byte, where the scan must return null.
        for (std::size_t at = 0; at <= n; ++at) {
          std::string text(start + n + 8, '\xFF');
          // None of the filler bytes equals a sought one, though 0x81 differs from 0x80 by a
          // single bit, so a match can only be the byte placed below.
          for (std::size_t i = 0; i < n; ++i) text[start + i] = i % 3 ? '\x81' : 'a';
          if (at < n) text[start + at] = sought;
          text[start + n] = sought;  // just past the end: never found
          const char* p = text.data() + start;
          const char* found = plat::FindByte(p, n, sought);
          ASSERT_EQ(found, at < n ? p + at : nullptr) << int(sought) << " " << start << " " << n << " " << at;
          // TextLength looks for the null byte only, so it is checked in that round alone. When
          // there is none it must return n, which is what at holds then.
          if (sought == '\0') {
            ASSERT_EQ(plat::TextLength(p, n), at);
          }
        }
      }
    }
  }
}

}  // namespace
