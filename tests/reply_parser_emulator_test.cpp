// The reply walk on real replies of every function from tavsat-emu.
#include <functional>

#include "support/reply_walk.h"
#include "support/test_env.h"
#include "tavsat.h"

namespace {

// Runs the calls in one fixed sequence against a live emulator and puts each raw reply through
// Walk, comparing the code and session it picks out with those expected.
class ReplyParserEmulatorTest : public ScratchTest {};

TEST_F(ReplyParserEmulatorTest, AgreesWithEveryFunctionOfTheEmulator) {
  WriteEmulatorIni({{"SAT_TIMEOUT.TesteFimAFim", "3"}, {"SAT_TIMEOUT.AssociarAssinatura", "3"}});
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  const char* code = "12345678";
  const std::string sale = ReadFile(std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml");
  // run takes the session number and makes the call; code is the expected result as a number, so a
  // reply's 06000 is listed as 6000.
  struct Call { const char* name; std::function<const char*(int)> run; std::int32_t code; };
  // The order matters, as each call meets the state left by those before. Activation comes first,
  // blocking is undone by the next row, and the code is changed to itself so that later rows can
  // go on using it. The cancellation is refused with 7007, so the sale stays the last fiscal
  // session.
  const Call calls[] = {
      {"AtivarSAT", [&](int s) { return AtivarSAT(s, 1, code, "08723218000186", 35); }, 4000},
      {"AssociarAssinatura",
       [&](int s) { return AssociarAssinatura(s, code, "1671611400017208723218000186", "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"); },
       13000},
      // What is no certificate is refused, in the standard layout.
      {"ComunicarCertificadoICPBRASIL", [&](int s) { return ComunicarCertificadoICPBRASIL(s, code, "C"); }, 5002},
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
      {"CancelarUltimaVenda", [&](int s) { return CancelarUltimaVenda(s, code, "CFe0", "<CFeCanc/>"); }, 7007},
      {"ConsultarUltimaSessaoFiscal", [&](int s) { return ConsultarUltimaSessaoFiscal(s, code); }, 6000},
  };
  // Raised before each call, so the rows get 101 to 116. The sale is the fourth row and gets 104,
  // the session the last row must bring back although it was itself called with 116. Inserting a
  // row above the sale changes that number.
  int session = 100;
  for (const Call& c : calls) {
    ++session;
    // Copied into a string that outlives p, so the text walked stays in place while the results
    // are compared.
    const std::string reply = c.run(session);
    const Picked p = Walk(c.name, session, reply.c_str());
    EXPECT_EQ(p.result, c.code) << c.name << ": " << reply.substr(0, 80);
    EXPECT_EQ(p.code, c.code) << c.name;
    // The last fiscal session answers with the session of the sale.
    EXPECT_EQ(p.session, c.code == 6000 && std::string(c.name) != "EnviarDadosVenda" ? 104 : session) << c.name;
  }
}

}  // namespace
