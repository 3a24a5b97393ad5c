// The encodings of the device's texts: UTF-8 as the documents must be, and
// Windows-1252, in which some devices send their message texts.
#include "emulator/emulator.h"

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
bool NextCodePoint(const std::string& s, size_t& i, char32_t* cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  const int extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                                : lead >= 0xF0 && lead < 0xF5    ? 3 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return false;
  char32_t v = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + static_cast<size_t>(k)) & 0xC0) != 0x80) return false;
    v = v << 6 | (b(i + static_cast<size_t>(k)) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (v < kLeast[extra] || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return false;
  i += static_cast<size_t>(extra) + 1;
  *cp = v;
  return true;
}

unsigned char Cp1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (const Special& s : kSpecials)
    if (s.code == cp) return s.byte;
  return '?';
}

}  // namespace

bool ValidUtf8(const std::string& s) {
  char32_t cp = 0;
  for (size_t i = 0; i < s.size();)
    if (!NextCodePoint(s, i, &cp)) return false;
  return true;
}

// The reply's other fields are ASCII (Base64, digits, addresses), so the
// whole text is converted; the XML inside the Base64 stays UTF-8.
std::string WireText(const std::string& reply, const Habits& habits) {
  if (!habits.cp1252) return reply;
  std::string out;
  out.reserve(reply.size());
  char32_t cp = 0;
  for (size_t i = 0; i < reply.size();) {
    if (NextCodePoint(reply, i, &cp)) out += static_cast<char>(Cp1252Byte(cp));
    else out += reply[i++];
  }
  return out;
}
