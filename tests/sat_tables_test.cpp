// The return-code, SEFAZ and state tables and their lookups, and the busy reply.
#include <cstring>

#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "zyt_sat_utils/sat_tables.h"

namespace {

// Codes may occur more than once in the table, so a row is compared with the first one holding its
// code and not with itself. Both loops end at the row without a function name.
TEST(ReturnCodesTest, EveryCodeOfTheTableGivesItsMessage) {
  int entries = 0;
  for (const RetCodeRow& row : tCodRetSAT) {
    if (row.function == nullptr) break;
    ++entries;
    EXPECT_STREQ(row.origin, "SAT->AC");
    // The first occurrence of a code is the one a lookup meets.
    const RetCodeRow* first = &row;
    for (const RetCodeRow& r : tCodRetSAT) {
      if (r.function == nullptr) break;
      if (r.code == row.code) { first = &r; break; }
    }
    EXPECT_EQ(SAT_GetRetCodeMsg(row.code, nullptr), first->message) << row.code;
  }
  EXPECT_EQ(entries, 138);
  // Rows are counted from 0, so index 138 is the closing row after the 138 entries.
  EXPECT_EQ(tCodRetSAT[138].code, 99999);
}

TEST(ReturnCodesTest, LookupCases) {
  struct Case { std::int32_t code; const char* text; };
  // A code can be unknown in two ways. 55555 is in no row and gives an empty text, while 7003 and
  // 99999 give the "Desconhecido" text with the number padded to five digits.
  const Case cases[] = {{6098, "SAT em processamento. Tente novamente"},
                        {7003, "SAT Codigo Retorno[07003] Desconhecido"},
                        {0, "SAT Codigo Retorno[00000] Ignorar....."},
                        {55555, ""},
                        {99999, "SAT Codigo Retorno[99999] Desconhecido"},
                        {17002, "SAT bloqueado pelo contribuinte. Verifique configuracies na SEFAZ "},
                        {4006, "CSR  ICP-BRASIL criado com sucesso"}};
  for (const Case& c : cases) EXPECT_STREQ(SAT_GetRetCodeMsg(c.code, nullptr), c.text) << c.code;
}

TEST(ReturnCodesTest, NegativeCodesHandBackTheTextShortenedPastOneHundred) {
  struct Case { size_t length; size_t expected; };
  // The limit is 100 characters: 101 and 150 are cut to it, 100 stays as it is. A cut text keeps
  // its first 97 characters and ends in "..>". The change is made in the caller's own buffer,
  // which must therefore be writable.
  for (const Case& c : {Case{150, 100}, Case{101, 100}, Case{100, 100}, Case{5, 5}}) {
    std::string text(c.length, 'e');
    const char* out = SAT_GetRetCodeMsg(-1, text.data());
    EXPECT_EQ(out, text.data());
    EXPECT_EQ(std::strlen(out), c.expected);
    if (c.length > 100) {
      EXPECT_STREQ(out + 97, "..>");
    }
  }
  EXPECT_EQ(SAT_GetRetCodeMsg(-5, nullptr), nullptr);
  EXPECT_EQ(SAT_Free_AllocedMsg(nullptr), -1);
  EXPECT_EQ(tMensagemSEFAZ[6].code, 9999);
  EXPECT_STREQ(tMensagemSEFAZ[4].text, tMensagemSEFAZ[3].text);
}

TEST(StateCodesTest, LookupsBothWays) {
  EXPECT_STREQ(SAT_Get_IBGE_UF_Name(35), "SP");
  EXPECT_STREQ(SAT_Get_IBGE_EstateName(35), "SAO PAULO");
  EXPECT_STREQ(SAT_Get_IBGE_RegionName(35), "SUDESTE");
  EXPECT_STREQ(SAT_Get_IBGE_RegionName(53), "CENTROESTE");
  EXPECT_EQ(SAT_Get_IBGH_UF_Code("SAO PAULO"), 35);
  // The name must match exactly: other capitals, the abbreviation and an empty name all give -1.
  for (const char* name : {"Sao Paulo", "SP", ""}) EXPECT_EQ(SAT_Get_IBGH_UF_Code(name), -1) << name;
  EXPECT_EQ(SAT_Get_IBGH_UF_Code(nullptr), -1);
  for (std::int32_t code : {34, 99, 0}) {
    EXPECT_EQ(SAT_Get_IBGE_UF_Name(code), nullptr);
    EXPECT_EQ(SAT_Get_IBGE_EstateName(code), nullptr);
    EXPECT_EQ(SAT_Get_IBGE_RegionName(code), nullptr);
  }
  // Each name must lead back to its own row's code, which would fail if two rows with different
  // codes shared a name.
  for (const UfRow& row : tTabelaUfIbge) {
    if (row.name == nullptr) break;
    EXPECT_EQ(SAT_Get_IBGH_UF_Code(row.name), row.code);
  }
}

TEST(BusyReplyTest, LayoutsAndRows) {
  char buf[128];
  // The last argument picks the layout: 6 puts a "0000" field after the code and 5 leaves it out,
  // hence 55 characters against 50. In the three rows tried the code is (row + 4) * 1000 + 98, so
  // row 2 gives 06098 and row 15 gives 19098.
  EXPECT_EQ(generate_98_return(buf, sizeof buf, 123, 2, 6), 55);
  EXPECT_STREQ(buf, "123|06098|0000|SAT em processamento, tente novamente.||");
  EXPECT_EQ(generate_98_return(buf, sizeof buf, 123, 4, 5), 50);
  EXPECT_STREQ(buf, "123|08098|SAT em processamento, tente novamente.||");
  generate_98_return(buf, sizeof buf, 1, 15, 5);
  EXPECT_STREQ(buf, "1|19098|SAT em processamento, tente novamente.||");
  // The two values just outside the rows. The caller gets -3000, and the buffer holds an error
  // text instead of a reply.
  for (std::int32_t row : {-1, 16}) {
    EXPECT_EQ(generate_98_return(buf, sizeof buf, 1, row, 5), -3000);
    EXPECT_STREQ(buf, "SAT Erro[-03000] Parametro Invalido  SAT L[3149] F[generate_98_return] ");
  }
  char small[8];
  // The result is the number of characters stored, 7 and a terminator, not the full length that
  // snprintf would report.
  EXPECT_EQ(generate_98_return(small, sizeof small, 123, 2, 6), 7);  // cut to the buffer
}

TEST(BusyReplyTest, RemoveNewPipe) {
  struct Case { const char* in; const char* out; };
  // The fifth separator is taken out, which joins 5 and 6 into 56 and leaves the later ones alone.
  // With fewer than five, as in "a|b|", the last one goes.
  const Case cases[] = {{"1|2|3|4|5|6|7|8|9|10", "1|2|3|4|56|7|8|9|10"}, {"a|b|", "a|b"}, {"", ""}};
  for (const Case& c : cases) {
    std::string t = c.in;
    removeNewPipe(t.data());
    EXPECT_STREQ(t.c_str(), c.out) << c.in;
  }
  removeNewPipe(nullptr);
}

}  // namespace
