// tavsat-emu as a SAT device, through the library: every function's success
// layout and a refusal, state kept between commands and between runs.
#include <functional>

#include "support/emulator_fixture.h"

namespace {

// The fixture's device starts without an activation, so the first sale is refused, and this test
// calls AtivarSAT itself rather than ActivateAndAssociate. The activation lasts: a second
// AtivarSAT gets 04003, although its session number is a new one.
TEST_F(EmulatorTest, NotActivatedDeviceRefusesSalesAndActivatesOnce) {
  EXPECT_EQ(Fields(EnviarDadosVenda(1, kCode.c_str(), Sample("sale-one-item.xml").c_str()))[1], "06002");
  const std::vector<std::string> activated = Fields(AtivarSAT(2, 1, kCode.c_str(), "08723218000186", 35));
  // A short reply has to stop the test here, since the checks below index up to field 5, which
  // holds the certificate request in Base64.
  ASSERT_EQ(activated.size(), 6u);
  EXPECT_EQ(activated[1], "04000");
  EXPECT_NE(Base64Decode(activated[5]).find("BEGIN CERTIFICATE REQUEST"), std::string::npos);
  EXPECT_EQ(Fields(AtivarSAT(3, 1, kCode.c_str(), "08723218000186", 35))[1], "04003");
}

// One reply is checked from three sides: its field layout, the structure of the key in field 8,
// and the CF-e in field 6, which has to repeat both that key and the total of field 9.
TEST_F(EmulatorTest, SaleGivesACompleteCfe) {
  ActivateAndAssociate();
  const std::vector<std::string> f = Fields(EnviarDadosVenda(42, kCode.c_str(), Sample("sale-many-items.xml").c_str()));
  ASSERT_EQ(f.size(), 12u);
  EXPECT_EQ(f[0], "000042");
  EXPECT_EQ(f[1], "06000");
  EXPECT_EQ(f[2], "0000");
  EXPECT_EQ(f[7].size(), 14u);
  // 47 characters are the prefix "CFe" and a key of 44 digits; the offsets and the loop below rely
  // on that length.
  ASSERT_EQ(f[8].size(), 47u);
  EXPECT_EQ(f[8].substr(0, 3), "CFe");
  const std::string key = f[8].substr(3);
  EXPECT_EQ(key.substr(6, 14), "08723218000186");
  EXPECT_EQ(key.substr(20, 2), "59");
  // Check digit: modulo 11 with weights 2 to 9 from the right.
  int sum = 0, w = 2;
  // Index 42 gets weight 2, index 35 weight 9, and index 34 starts again at 2. Index 43 is the
  // check digit itself and stays out of the sum.
  for (int i = 42; i >= 0; --i, w = w == 9 ? 2 : w + 1) sum += (key[static_cast<size_t>(i)] - '0') * w;
  // Remainders 0 and 1 give the digit 0, because 11 minus them is 11 or 10, which one digit cannot
  // hold. A remainder of 4 gives 7.
  EXPECT_EQ(key[43] - '0', sum % 11 < 2 ? 0 : 11 - sum % 11);
  EXPECT_EQ(f[9], "74.02");
  // The buyer's field is present even when empty, which keeps the last field at index 11.
  EXPECT_EQ(f[10], "");
  EXPECT_FALSE(Base64Decode(f[11]).empty());
  const std::string cfe = Base64Decode(f[6]);
  EXPECT_NE(cfe.find("<infCFe Id=\"CFe" + key + "\""), std::string::npos) << cfe;
  EXPECT_NE(cfe.find("<vCFe>74.02</vCFe>"), std::string::npos);
  EXPECT_NE(cfe.find("<vItem>28.74</vItem>"), std::string::npos);
}

// The till's estimate of the taxes comes back in the CF-e as it was sent:
// client libraries check it, receipts print it.
TEST_F(EmulatorTest, TheTillsTaxEstimateStaysInTheCfe) {
  ActivateAndAssociate();
  std::string sale = Sample("sale-one-item.xml");
  // 8 is the length of "<total/>". If the sample no longer had that empty element, find would give
  // npos and replace would throw, so the test cannot pass on an unchanged sale.
  sale.replace(sale.find("<total/>"), 8, "<total><vCFeLei12741>1.50</vCFeLei12741></total>");
  const std::vector<std::string> f = Fields(EnviarDadosVenda(43, kCode.c_str(), sale.c_str()));
  ASSERT_EQ(f[1], "06000") << f[3];
  EXPECT_NE(Base64Decode(f[6]).find("<vCFe>15.90</vCFe><vCFeLei12741>1.50</vCFeLei12741></total>"), std::string::npos)
      << Base64Decode(f[6]);
}

TEST_F(EmulatorTest, BuyerCpfOrCnpjComesBackInTheReply) {
  ActivateAndAssociate();
  struct Case { const char* sample; const char* buyer; };
  const Case cases[] = {{"sale-buyer-cpf.xml", "11144477735"}, {"sale-buyer-cnpj.xml", "11222333000181"}};
  for (const Case& c : cases) {
    const std::vector<std::string> f = Fields(EnviarDadosVenda(NextSession(), kCode.c_str(), Sample(c.sample).c_str()));
    ASSERT_EQ(f.size(), 12u) << c.sample;
    EXPECT_EQ(f[1], "06000") << c.sample;
    EXPECT_EQ(f[10], c.buyer);
  }
  // The device is activated by now and the sample is one it accepts with the right code, so the
  // refusal comes from the code alone.
  EXPECT_EQ(Fields(EnviarDadosVenda(NextSession(), "wrong", Sample("sale-one-item.xml").c_str()))[1], "06001");
}

// One row of the table below. The calls are kept as functions, not results, because the table is
// built before a test has a device running; the test body makes them after ActivateAndAssociate.
struct FunctionCase {
  const char* name;
  std::function<std::string()> success;
  const char* code;
  size_t fields;
  // Null for a function that has no refusal to show; the test then ends after the success part.
  std::function<std::string()> refusal;
  const char* refusedCode;
};

// Googletest finds this overload by the argument's type and prints the function's name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.name; }

// Read when a lambda runs, not when the table is built, so the order in which the globals are
// initialized does not matter.
const char* K() { return kCode.c_str(); }

// Each refusal has a session of its own: a repeated one is refused as such.
const FunctionCase kFunctions[] = {
    {"ComunicarCertificadoICPBRASIL",
     [] { return std::string(ComunicarCertificadoICPBRASIL(9, K(), IcpCertificateFor(LastActivationRequest()).c_str())); },
     "05000", 5, [] { return std::string(ComunicarCertificadoICPBRASIL(10, K(), "CERT")); }, "05002"},
    // ConsultarSAT takes no activation code: a device in operation never refuses it.
    {"ConsultarSAT", [] { return std::string(ConsultarSAT(9)); }, "08000", 5, nullptr, nullptr},
    {"TesteFimAFim", [] { return std::string(TesteFimAFim(9, K(), Sample("sale-one-item.xml").c_str())); }, "09000", 9,
     [] { return std::string(TesteFimAFim(10, "wrong", "x")); }, "09001"},
    {"ConsultarStatusOperacional", [] { return std::string(ConsultarStatusOperacional(9, K())); }, "10000", 28,
     [] { return std::string(ConsultarStatusOperacional(10, "wrong")); }, "10001"},
    {"ConsultarNumeroSessao", [] { return std::string(ConsultarNumeroSessao(9, K(), 2)); }, "13000", 5,
     [] { return std::string(ConsultarNumeroSessao(10, K(), 777)); }, "11003"},
    {"ConfigurarInterfaceDeRede",
     [] { return std::string(ConfigurarInterfaceDeRede(9, K(), Sample("network-ipfix.xml").c_str())); }, "12000", 5,
     [] { return std::string(ConfigurarInterfaceDeRede(10, K(), "<config><tipoLan>X</tipoLan></config>")); }, "12002"},
    {"AtualizarSoftwareSAT", [] { return std::string(AtualizarSoftwareSAT(9, K())); }, "14000", 5,
     [] { return std::string(AtualizarSoftwareSAT(10, "wrong")); }, "14001"},
    {"ExtrairLogs", [] { return std::string(ExtrairLogs(9, K())); }, "15000", 6,
     [] { return std::string(ExtrairLogs(10, "wrong")); }, "15001"},
    {"BloquearSAT", [] { return std::string(BloquearSAT(9, K())); }, "16000", 5,
     [] { return std::string(BloquearSAT(10, "wrong")); }, "16001"},
    {"DesbloquearSAT", [] { return std::string(DesbloquearSAT(9, K())); }, "17005", 5,
     [] { return std::string(DesbloquearSAT(10, "wrong")); }, "17001"},
    {"TrocarCodigoDeAtivacao", [] { return std::string(TrocarCodigoDeAtivacao(9, K(), 1, K(), K())); }, "18000", 5,
     [] { return std::string(TrocarCodigoDeAtivacao(10, K(), 1, "abcdefgh", "abcdefgX")); }, "18003"},
    {"ConsultarUltimaSessaoFiscal", [] { return std::string(ConsultarUltimaSessaoFiscal(9, K())); }, "19003", 5,
     [] { return std::string(ConsultarUltimaSessaoFiscal(10, "wrong")); }, "19001"},
    {"AssociarAssinatura", [] { return std::string(AssociarAssinatura(9, K(), kCnpjs.c_str(), kSign.c_str())); }, "13000", 5,
     [] { return std::string(AssociarAssinatura(10, K(), "123", kSign.c_str())); }, "13004"},
};

class EmulatorFunctionTest : public EmulatorTest, public ::testing::WithParamInterface<FunctionCase> {};

// The table's sessions 9 and 10 stay clear of those ActivateAndAssociate uses. The
// ConsultarNumeroSessao row depends on them: it asks for session 2 and gets 13000, the code of
// AssociarAssinatura, because the reply to that earlier command is what comes back.
TEST_P(EmulatorFunctionTest, SuccessLayoutAndARefusal) {
  ActivateAndAssociate();
  const std::vector<std::string> ok = Fields(GetParam().success());
  ASSERT_GE(ok.size(), 2u);
  EXPECT_EQ(ok[1], GetParam().code);
  EXPECT_EQ(ok.size(), GetParam().fields);
  if (!GetParam().refusal) return;
  const std::vector<std::string> refused = Fields(GetParam().refusal());
  ASSERT_GE(refused.size(), 2u);
  EXPECT_EQ(refused[1], GetParam().refusedCode);
  // A refusal has five fields whatever the success layout is, even for ConsultarStatusOperacional
  // with its 28.
  EXPECT_EQ(refused.size(), 5u);
}

// The function names become the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Emulator, EmulatorFunctionTest, ::testing::ValuesIn(kFunctions),
                         [](const auto& info) { return std::string(info.param.name); });

// The order matters: the status is read while the block is on, then the sale and the second block
// are refused because of it, and only then is it lifted.
TEST_F(EmulatorTest, BlockingAndNetworkSettingsShowInTheStatus) {
  ActivateAndAssociate();
  ConfigurarInterfaceDeRede(3, K(), Sample("network-ipfix.xml").c_str());
  BloquearSAT(4, K());
  std::vector<std::string> status = Fields(ConsultarStatusOperacional(5, K()));
  EXPECT_EQ(status[6], "IPFIX");
  // Each part of the address is padded to three digits.
  EXPECT_EQ(status[7], "192.168.001.050");
  EXPECT_EQ(status[27], "2");  // the shop's own block (1 is the tax office's)
  EXPECT_EQ(Fields(EnviarDadosVenda(6, K(), Sample("sale-one-item.xml").c_str()))[1], "06006");
  EXPECT_EQ(Fields(BloquearSAT(7, K()))[1], "16002");
  EXPECT_EQ(Fields(DesbloquearSAT(8, K()))[1], "17000");
  EXPECT_EQ(Fields(ConsultarStatusOperacional(9, K()))[27], "0");
  EXPECT_EQ(Fields(DesbloquearSAT(10, K()))[1], "17005");  // already unblocked
}

// A second emulator on the port name another one serves is refused, naming
// that one's process: taking the link over would leave the first unreachable.
TEST_F(EmulatorTest, ASecondEmulatorOnTheSameComIsRefused) {
  // Should the second emulator start serving after all, timeout ends it and gives status 124, so a
  // status of 1 means that it refused by itself. The redirection puts its message into the output
  // that is searched below.
  const auto [status, out] = RunTool("/bin/sh", {"-c", "exec timeout 5 '" TAVSAT_EMU_PATH "' --com 7 2>&1"});
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("COM7 is served by another tavsat-emu (process " + std::to_string(emu_->child().pid) + ")"),
            std::string::npos) << out;
  EXPECT_EQ(Fields(ConsultarSAT(NextSession()))[1], "08000");  // the first still answers on COM7
  Restart();  // and once it has stopped, the name is free again
  EXPECT_EQ(Fields(ConsultarSAT(NextSession()))[1], "08000");
}

// The code is changed and a sale made before the restart, so the new process can know the code,
// the last reply, the log and the coupon counter only from what was saved.
TEST_F(EmulatorTest, StateSurvivesARestart) {
  ActivateAndAssociate();
  TrocarCodigoDeAtivacao(3, K(), 1, "novocodigo1", "novocodigo1");
  const std::string sale = EnviarDadosVenda(4, "novocodigo1", Sample("sale-one-item.xml").c_str());
  Restart();
  EXPECT_EQ(Fields(ConsultarStatusOperacional(5, K()))[1], "10001");
  // The whole line is compared, signature and time included: the stored reply comes back, not a
  // newly issued one.
  EXPECT_EQ(std::string(ConsultarUltimaSessaoFiscal(6, "novocodigo1")), sale);
  EXPECT_EQ(std::string(ConsultarNumeroSessao(7, "novocodigo1", 4)), sale);
  const std::string log = Base64Decode(Fields(ExtrairLogs(8, "novocodigo1"))[5]);
  EXPECT_NE(log.find("|SAT|info|EnviarDadosVenda sessao 000004 retorno 06000"), std::string::npos) << log;
  // Offset 34 counts the "CFe" prefix, so these are the key's digits 31 to 36, the coupon number.
  // The sale before the restart was 000001, and the count goes on from there.
  EXPECT_EQ(Fields(EnviarDadosVenda(9, "novocodigo1", Sample("sale-one-item.xml").c_str()))[8].substr(34, 6), "000002");
}

// The fixture's emulator must stop first. While it served COM7, a second one would exit with 1
// because of the port, and the test would pass without the state file having been looked at.
TEST_F(EmulatorTest, CorruptStateFileIsRefusedAndLeftAsItWas) {
  emu_.reset();
  const std::string path = dir_ + "/state.txt";
  const std::string corrupt = "TAVSAT-EMU-STATE 1\nactivated=yes\n";
  WriteFile(path, corrupt);
  tplat::Child child;
  ASSERT_TRUE(tplat::Spawn({TAVSAT_EMU_PATH, "--com", "7", "--state", path}, &child));
  EXPECT_EQ(tplat::Wait(&child), 1);
  EXPECT_EQ(ReadFile(path), corrupt);
  // The first text opens like a state file; this one has nothing of its form. Both must end the
  // start with status 1 and stay byte for byte as they were.
  WriteFile(path, "something else\n");
  ASSERT_TRUE(tplat::Spawn({TAVSAT_EMU_PATH, "--com", "7", "--state", path}, &child));
  EXPECT_EQ(tplat::Wait(&child), 1);
  EXPECT_EQ(ReadFile(path), "something else\n");
}

}  // namespace
