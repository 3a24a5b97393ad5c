// The application-side walks over command lines and replies, checked on
// real replies of every function from tavsat-emu.
#include <functional>

#include "support/test_env.h"
#include "tavsat.h"
#include "zyt_sat_utils/sat_tables.h"

namespace {

struct Picked {
  std::int32_t result, lastSale = -7, session = -7, code = -7;
};

Picked Walk(const char* command, std::int32_t session, const char* reply) {
  Picked p{};
  p.lastSale = p.session = p.code = -7;
  p.result = SAT_APP_RspParcer(command, session, &p.lastSale, &p.session, &p.code, reply);
  return p;
}

TEST(ReplyParserTest, PicksSessionAndCode) {
  Picked p = Walk("EnviarDadosVenda", 123, "000123|06000|0000|Emitido com sucesso");
  EXPECT_EQ(p.result, 6000);
  EXPECT_EQ(p.session, 123);
  EXPECT_EQ(p.lastSale, 123);
  EXPECT_EQ(p.code, 6000);
  p = Walk("ConsultarSAT", 123, "000124|08000|x||");
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.code, -7);
  p = Walk("ConsultarUltimaSessaoFiscal", 5, "000004|06000|0000|x");
  EXPECT_EQ(p.result, 6000);
  EXPECT_EQ(Walk("ConsultarSAT", 1, "SAT Erro[-01000]Win SAT Nao encontrado!!! L[2013] F[Communicate] ").result, -1101);
  EXPECT_EQ(Walk("VersaoDllTavSAT", 1, "TAVSAT DLL Ver. 02.00").result, 0);
  EXPECT_EQ(Walk("ConsultarSAT", 123, "000123||x").result, 0);
  EXPECT_EQ(Walk("ConsultarSAT", 1, "").result, 0);
  EXPECT_EQ(Walk("ConsultarSAT", 1, nullptr).result, 0);
  EXPECT_EQ(Walk("ConsultarSAT", 1, "|||").result, 0);
}

TEST(ReplyParserTest, CommandLineWalkCountsFields) {
  EXPECT_EQ(SAT_APP_CmdParcer("ConsultarSAT|000123"), 3);
  EXPECT_EQ(SAT_APP_CmdParcer("|a||b"), 5);
  EXPECT_EQ(SAT_APP_CmdParcer("a|b|"), 3);
  EXPECT_EQ(SAT_APP_CmdParcer("||"), 0);
  EXPECT_EQ(SAT_APP_CmdParcer(nullptr), 0);
}

TEST(ReplyParserTest, RandomNumbersStayBelowN) {
  EXPECT_EQ(SAT_APP_GenRndNum(0), 0u);
  EXPECT_EQ(SAT_APP_GenRndNum(1), 0u);
  for (int i = 0; i < 50; ++i) EXPECT_LT(SAT_APP_GenRndNum(7), 7u);
}

class ReplyParserEmulatorTest : public ScratchTest {};

TEST_F(ReplyParserEmulatorTest, AgreesWithEveryFunctionOfTheEmulator) {
  WriteEmulatorIni({{"SAT_TIMEOUT.TesteFimAFim", "3"}, {"SAT_TIMEOUT.AssociarAssinatura", "3"}});
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  const char* code = "12345678";
  const std::string sale = ReadFile(std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml");
  struct Call { const char* name; std::function<const char*(int)> run; std::int32_t code; };
  const Call calls[] = {
      {"AtivarSAT", [&](int s) { return AtivarSAT(s, 1, code, "08723218000186", 35); }, 4000},
      {"AssociarAssinatura",
       [&](int s) { return AssociarAssinatura(s, code, "1671611400017208723218000186", "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"); },
       13000},
      {"ComunicarCertificadoICPBRASIL", [&](int s) { return ComunicarCertificadoICPBRASIL(s, code, "C"); }, 5000},
      {"EnviarDadosVenda", [&](int s) { return EnviarDadosVenda(s, code, sale.c_str()); }, 6000},
      {"ConsultarSAT", [&](int s) { return ConsultarSAT(s); }, 8000},
      {"TesteFimAFim", [&](int s) { return TesteFimAFim(s, code, sale.c_str()); }, 9000},
      {"ConsultarStatusOperacional", [&](int s) { return ConsultarStatusOperacional(s, code); }, 10000},
      {"ConsultarNumeroSessao", [&](int s) { return ConsultarNumeroSessao(s, code, 999999); }, 11003},
      {"ConfigurarInterfaceDeRede", [&](int s) { return ConfigurarInterfaceDeRede(s, code, "<config><tipoLan>DHCP</tipoLan></config>"); }, 12000},
      {"AtualizarSoftwareSAT", [&](int s) { return AtualizarSoftwareSAT(s, code); }, 14000},
      {"ExtrairLogs", [&](int s) { return ExtrairLogs(s, code); }, 15000},
      {"BloquearSAT", [&](int s) { return BloquearSAT(s, code); }, 16000},
      {"DesbloquearSAT", [&](int s) { return DesbloquearSAT(s, code); }, 17000},
      {"TrocarCodigoDeAtivacao", [&](int s) { return TrocarCodigoDeAtivacao(s, code, 1, code, code); }, 18000},
      {"CancelarUltimaVenda", [&](int s) { return CancelarUltimaVenda(s, code, "CFe0", "<CFeCanc/>"); }, 7002},
      {"ConsultarUltimaSessaoFiscal", [&](int s) { return ConsultarUltimaSessaoFiscal(s, code); }, 6000},
  };
  int session = 100;
  for (const Call& c : calls) {
    ++session;
    const std::string reply = c.run(session);
    const Picked p = Walk(c.name, session, reply.c_str());
    EXPECT_EQ(p.result, c.code) << c.name << ": " << reply.substr(0, 80);
    EXPECT_EQ(p.code, c.code) << c.name;
    // The last fiscal session answers with the session of the sale.
    EXPECT_EQ(p.session, c.code == 6000 && std::string(c.name) != "EnviarDadosVenda" ? 104 : session) << c.name;
  }
}

}  // namespace
