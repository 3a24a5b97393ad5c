/*
 * Converts between UTF-8 and Windows-1252 one character at a time, with one table serving both
 * directions. NextCodePoint is the strict decoder behind both the validity check and the
 * conversion from UTF-8. ReplyAsUtf8 uses that check to tell the encodings apart, so a
 * Windows-1252 text whose bytes happen to form valid UTF-8 is kept as it is.
 */
#include "lib/core/text_encoding.h"

namespace {

struct Special {
  char32_t code;
  unsigned char byte;
};
// The Windows-1252 bytes 0x80-0x9F that are not Latin-1.
constexpr Special kSpecials[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
    {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
    {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};

// The code point at s[i], advancing i; false at a byte that starts no
// well-formed UTF-8 sequence.
bool NextCodePoint(std::string_view s, size_t& i, char32_t* cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  const int extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                                : lead >= 0xF0 && lead < 0xF5    ? 3 : -1;
  // Refuses a byte that cannot lead a sequence and a sequence cut off by the end of the text,
  // before any later byte is read.
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return false;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further
  // bytes. For C3 A7 that is 3, then 3 << 6 | 0x27 = 0xE7.
  char32_t v = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + static_cast<size_t>(k)) & 0xC0) != 0x80) return false;
    v = v << 6 | (b(i + static_cast<size_t>(k)) & 0x3F);
  }
  // The least value that needs each length; E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong.
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (v < kLeast[extra] || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return false;
  // i moves on success alone, so after a failure the caller still stands at the offending byte.
  i += static_cast<size_t>(extra) + 1;
  *cp = v;
  return true;
}

unsigned char Cp1252Byte(char32_t cp) {
  // These code points equal their byte; U+0080 to U+009F do not and, being absent from the table,
  // become '?'.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (const Special& s : kSpecials)
    if (s.code == cp) return s.byte;
  return '?';
}

char32_t CodeOfCp1252(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  for (const Special& s : kSpecials)
    if (s.byte == byte) return s.code;
  return 0xFFFD;
}

void PutUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Three bytes are the longest form needed, as the code points come from CodeOfCp1252 and end
    // at U+FFFD. U+20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool ValidUtf8(std::string_view text) {
  char32_t cp = 0;
  for (size_t i = 0; i < text.size();)
    if (!NextCodePoint(text, i, &cp)) return false;
  return true;
}

std::string Cp1252FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  char32_t cp = 0;
  for (size_t i = 0; i < utf8.size();) {
    // A byte that does not decode is copied and passed alone, so the loop advances and tries again
    // at the next byte.
    if (NextCodePoint(utf8, i, &cp)) out += static_cast<char>(Cp1252Byte(cp));
    else out += utf8[i++];
  }
  return out;
}

std::string Utf8FromCp1252(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 8);
  for (char c : cp1252) PutUtf8(out, CodeOfCp1252(static_cast<unsigned char>(c)));
  return out;
}

std::string ReplyAsUtf8(std::string_view reply) {
  return ValidUtf8(reply) ? std::string(reply) : Utf8FromCp1252(reply);
}
