/*
 * Turns UTF-8 text into the bytes of one code page. Encode copies runs of printable ASCII whole,
 * decodes anything else one code point at a time with Next, and lets Put choose the byte or a
 * plain substitute from the tables.
 */
#include "lib/receipt/codepage.h"

#include "lib/receipt/latin_letters.h"

namespace {

// The next code point of s from i, or U+FFFD for a broken sequence.
char32_t Next(std::string_view s, size_t* i) {
  const auto b = static_cast<unsigned char>(s[(*i)++]);
  if (b < 0x80) return b;
  // The lead byte tells how many bytes follow, or -1 for a stray continuation byte. For C3 A9, one
  // follows: C3 gives 3, A9 gives 0x29, and 3 * 64 + 0x29 is U+00E9.
  const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is not consumed, so C3 followed by "a" yields U+FFFD and
    // then the "a".
    if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
  }
  return cp;
}

// Punctuation with a byte in CP1252; the other pages get the plain text, which can take more
// columns than the sign, as "EUR" does.
struct Punctuation {
  char32_t cp;
  unsigned char cp1252;
  const char* plain;
};
constexpr Punctuation kPunctuation[] = {
    {0x2013, 0x96, "-"}, {0x2014, 0x97, "-"},  {0x2018, 0x91, "'"}, {0x2019, 0x92, "'"}, {0x201C, 0x93, "\""},
    {0x201D, 0x94, "\""}, {0x2022, 0x95, "*"}, {0x2026, 0x85, "..."}, {0x20AC, 0x80, "EUR"},
};

void Put(std::string& out, char32_t cp, Codepage page) {
  if (cp >= kLatinFirst && cp < kLatinFirst + sizeof kLatinLetters / sizeof kLatinLetters[0]) {
    const LatinLetter& l = kLatinLetters[cp - kLatinFirst];
    const unsigned char byte = page == Codepage::kCp850 ? l.cp850 : page == Codepage::kCp860 ? l.cp860 : l.cp1252;
    // Zero in the table marks a letter that the page lacks.
    if (byte != 0) out += static_cast<char>(byte);
    else out += l.plain;
    return;
  }
  for (const Punctuation& p : kPunctuation)
    if (p.cp == cp) {
      if (page == Codepage::kCp1252) out += static_cast<char>(p.cp1252);
      else out += p.plain;
      return;
    }
  // Nothing of the code page looks like it: a blank keeps the columns.
  out += ' ';
}

}  // namespace

int EscTNumber(Codepage cp) {
  switch (cp) {
    case Codepage::kCp860: return 3;
    case Codepage::kCp850: return 2;
    case Codepage::kCp1252: return 16;
    case Codepage::kUtf8: return -1;
  }
  return -1;
}

std::string Encode(std::string_view utf8, Codepage page) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    // Printable ASCII, most of a receipt, goes as it is.
    size_t run = i;
    while (run < utf8.size() && utf8[run] >= 0x20 && utf8[run] < 0x7F) ++run;
    // Empty when the first byte is already a special one.
    out.append(utf8.substr(i, run - i));
    if ((i = run) == utf8.size()) break;
    const size_t at = i;
    const char32_t cp = Next(utf8, &i);
    // Control codes become blanks, since an ESC within the text would reach the printer as the
    // start of a command.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) out += ' ';  // C0, DEL and C1 control codes
    else if (cp < 0x80) out += static_cast<char>(cp);
    else if (page == Codepage::kUtf8) out.append(utf8.substr(at, i - at));
    else Put(out, cp, page);
  }
  return out;
}
