// The application-side walks over command lines and replies.
#include "support/reply_walk.h"
#include "support/test_env.h"
#include "zyt_sat_utils/sat_tables.h"

namespace {

TEST(ReplyParserTest, PicksSessionAndCode) {
  Picked p = Walk("EnviarDadosVenda", 123, "000123|06000|0000|Emitido com sucesso");
  EXPECT_EQ(p.result, 6000);
  EXPECT_EQ(p.session, 123);
  EXPECT_EQ(p.lastSale, 123);
  EXPECT_EQ(p.code, 6000);
  // A reply for session 124 to a call made with 123 gives 0, and the code comes out as -7 instead
  // of the 8000 in the text.
  p = Walk("ConsultarSAT", 123, "000124|08000|x||");
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.code, -7);
  // This function may answer with another session's number, so 4 against 5 is no mismatch.
  p = Walk("ConsultarUltimaSessaoFiscal", 5, "000004|06000|0000|x");
  EXPECT_EQ(p.result, 6000);
  // An error text gives a number of its own, not the -1000 in its brackets.
  EXPECT_EQ(Walk("ConsultarSAT", 1, "SAT Erro[-01000]Win SAT Nao encontrado!!! L[2013] F[Communicate] ").result, -1101);
  EXPECT_EQ(Walk("VersaoDllTavSAT", 1, "TAVSAT DLL Ver. 02.00").result, 0);
  EXPECT_EQ(Walk("ConsultarSAT", 123, "000123||x").result, 0);
  EXPECT_EQ(Walk("ConsultarSAT", 1, "").result, 0);
  EXPECT_EQ(Walk("ConsultarSAT", 1, nullptr).result, 0);
  EXPECT_EQ(Walk("ConsultarSAT", 1, "|||").result, 0);
}

// The result is one more than the number of fields. Empty fields count, but one after a final
// separator does not: "|a||b" has four and gives 5, "a|b|" has two and gives 3. Separators alone
// give 0.
TEST(ReplyParserTest, CommandLineWalkCountsFields) {
  EXPECT_EQ(SAT_APP_CmdParcer("ConsultarSAT|000123"), 3);
  EXPECT_EQ(SAT_APP_CmdParcer("|a||b"), 5);
  EXPECT_EQ(SAT_APP_CmdParcer("a|b|"), 3);
  EXPECT_EQ(SAT_APP_CmdParcer("||"), 0);
  EXPECT_EQ(SAT_APP_CmdParcer(nullptr), 0);
}

TEST(ReplyParserTest, RandomNumbersStayBelowN) {
  // No number lies below zero, so this limit has a result of its own.
  EXPECT_EQ(SAT_APP_GenRndNum(0), 0u);
  EXPECT_EQ(SAT_APP_GenRndNum(1), 0u);
  for (int i = 0; i < 50; ++i) EXPECT_LT(SAT_APP_GenRndNum(7), 7u);
}

}  // namespace
