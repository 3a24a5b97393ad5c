// The receipt's text in the printers' code pages: each Portuguese letter is
// the code page's own byte (as iconv has it), a letter the page lacks prints
// as its plain letter, and nothing prints as '?'.
#include <gtest/gtest.h>

#include "lib/receipt/codepage.h"
#include "support/iconv_text.h"

namespace {

struct PageCase {
  Codepage page;
  const char* iconvName;
  int escT;
  const char* lacking;   // letters of Portuguese names the page has not
  const char* degraded;  // and how they print
};

const PageCase kPages[] = {
    {Codepage::kCp860, "CP860", 3, "ÄËÏÖËŒŠ…€", "AEIOEOES...EUR"},
    {Codepage::kCp850, "CP850", 2, "ŒŠ…€", "OES...EUR"},
    {Codepage::kCp1252, "CP1252", 16, "ŁĂĐ", "LAD"},
};

constexpr char kPortuguese[] = "áàâãéêíóôõúüçÁÀÂÃÉÊÍÓÔÕÚÜÇ ºª Açaí, pão, maçã e café";

TEST(CodepageTest, PortugueseLettersAreThePagesOwnBytes) {
  for (const PageCase& c : kPages) {
    EXPECT_EQ(Encode(kPortuguese, c.page), Iconv(kPortuguese, "UTF-8", c.iconvName)) << c.iconvName;
    EXPECT_EQ(EscTNumber(c.page), c.escT) << c.iconvName;
  }
  EXPECT_EQ(Encode(kPortuguese, Codepage::kUtf8), kPortuguese);
  EXPECT_EQ(EscTNumber(Codepage::kUtf8), -1);
}

TEST(CodepageTest, LettersAPageLacksPrintPlainAndNeverAsAQuestionMark) {
  for (const PageCase& c : kPages) EXPECT_EQ(Encode(c.lacking, c.page), c.degraded) << c.iconvName;
  // Every letter from U+00A0 to U+017F, and signs beyond.
  std::string all;
  for (char32_t cp = 0xA0; cp < 0x180; ++cp) {
    all += static_cast<char>(0xC0 | (cp >> 6));
    all += static_cast<char>(0x80 | (cp & 0x3F));
  }
  all += "\xE2\x82\xAC\xE2\x80\x9C\xE2\x98\x83";  // € “ ☃
  for (const PageCase& c : kPages) {
    const std::string out = Encode(all, c.page);
    EXPECT_EQ(out.find('?') == std::string::npos, true) << c.iconvName << " has a '?'";
  }
}

TEST(CodepageTest, ControlBytesOfTheTextNeverReachThePrinter) {
  for (const PageCase& c : kPages) EXPECT_EQ(Encode("a\x1b@b\x1dVc\n", c.page), "a @b Vc ") << c.iconvName;
}

}  // namespace
