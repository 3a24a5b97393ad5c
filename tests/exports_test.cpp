// The exported functions: exactly seventeen symbols, the exact command line
// of each, session reduction, and the calls' own trace lines.
#include <cstdio>
#include <functional>
#include <set>

#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "tavsat.h"

namespace {

// Collects the symbols that nm lists as defined in the dynamic table. If nm cannot be started or
// prints nothing usable the set is empty, and the comparison in the test fails instead of passing
// unnoticed.
std::set<std::string> DefinedDynamicSymbols(const std::string& lib) {
  std::set<std::string> names;
  FILE* p = popen(("nm -D --defined-only " + lib).c_str(), "r");
  if (p == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char addr[64], type[8], name[400];
    // Each width is one less than its array, which leaves room for the closing NUL. A line with
    // fewer than three words is passed over.
    if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3) names.insert(name);
  }
  pclose(p);
  return names;
}

// Sets are compared as a whole, so a helper exported by mistake fails the test just as a missing
// function does.
TEST(ExportsTest, LibraryExportsExactlyTheSeventeenFunctions) {
  EXPECT_EQ(DefinedDynamicSymbols(TAVSAT_LIB_PATH), ExportedNames());
}

// The call is kept as a function and runs only once the fake device is listening. The payload is
// written out in full, so a changed order of arguments or a lost separator shows.
struct CommandCase {
  const char* name;
  std::function<char*()> call;
  const char* payload;  // what reaches the device between STX and the checksum
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Sessions are reduced to the remainder by 1000000 and printed with six places: 1234567 becomes
// 234567, 1000000 becomes 000000, and -5 becomes -00005, its sign taking one of the places.
const CommandCase kCommands[] = {
    {"AtivarSAT", [] { return AtivarSAT(42, 1, "codigo", "11222333000181", 35); },
     "AtivarSAT|000042|1|codigo|11222333000181|35"},
    {"ComunicarCertificado", [] { return ComunicarCertificadoICPBRASIL(1234567, "c", "CERT"); },
     "ComunicarCertificadoICPBRASIL|234567|c|CERT"},
    {"EnviarDadosVenda", [] { return EnviarDadosVenda(1000000, "c", "<CFe/>"); }, "EnviarDadosVenda|000000|c|<CFe/>"},
    {"CancelarUltimaVenda", [] { return CancelarUltimaVenda(-5, "c", "CFe123", "<CFeCanc/>"); },
     "CancelarUltimaVenda|-00005|c|CFe123|<CFeCanc/>"},
    {"ConsultarSAT", [] { return ConsultarSAT(7); }, "ConsultarSAT|000007"},
    {"TesteFimAFim", [] { return TesteFimAFim(8, "c", "<CFe/>"); }, "TesteFimAFim|000008|c|<CFe/>"},
    {"ConsultarStatusOperacional", [] { return ConsultarStatusOperacional(9, "c"); },
     "ConsultarStatusOperacional|000009|c"},
    {"ConsultarNumeroSessao", [] { return ConsultarNumeroSessao(10, "c", 7); }, "ConsultarNumeroSessao|000010|c|000007"},
    {"ConfigurarInterfaceDeRede", [] { return ConfigurarInterfaceDeRede(11, "c", "<config/>"); },
     "ConfigurarInterfaceDeRede|000011|c|<config/>"},
    {"AssociarAssinatura", [] { return AssociarAssinatura(12, "c", "1122", "SIG"); },
     "AssociarAssinatura|000012|c|1122|SIG"},
    {"AtualizarSoftwareSAT", [] { return AtualizarSoftwareSAT(13, "c"); }, "AtualizarSoftwareSAT|000013|c"},
    {"ExtrairLogs", [] { return ExtrairLogs(14, "c"); }, "ExtrairLogs|000014|c"},
    {"BloquearSAT", [] { return BloquearSAT(15, "c"); }, "BloquearSAT|000015|c"},
    {"DesbloquearSAT", [] { return DesbloquearSAT(16, "c"); }, "DesbloquearSAT|000016|c"},
    {"TrocarCodigoDeAtivacao", [] { return TrocarCodigoDeAtivacao(17, "c", 2, "n", "n"); },
     "TrocarCodigoDeAtivacao|000017|c|2|n|n"},
    {"ConsultarUltimaSessaoFiscal", [] { return ConsultarUltimaSessaoFiscal(18, "c"); },
     "ConsultarUltimaSessaoFiscal|000018|c"},
    {"NullTextCountsAsEmpty", [] { return EnviarDadosVenda(1, nullptr, nullptr); }, "EnviarDadosVenda|000001||"},
};

class CommandLineTest : public ScratchTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandLineTest, DeviceReceivesTheExactCommandLine) {
  WriteEmulatorIni();
  // The device fills {session} with the number it received, so one reply text serves every row of
  // the table.
  FakeDevice device("{session}|99000|resposta||");
  const std::string payload = GetParam().payload;
  const size_t from = payload.find('|') + 1;
  // Takes the text between the first two separators: in "AtivarSAT|000042|1|..." it starts at 10
  // and ends before 16. "ConsultarSAT|000007" has no second one; find gives npos, and substr then
  // stops at the end of the string.
  const std::string session = payload.substr(from, payload.find('|', from) - from);
  EXPECT_EQ(std::string(GetParam().call()), session + "|99000|resposta||");
  const std::vector<std::string> frames = device.frames();
  ASSERT_EQ(frames.size(), 1u);
  // The reply was already compared, but it shows only the session. This check covers the arguments
  // and what Frame() puts around them.
  EXPECT_EQ(frames[0], Frame(GetParam().payload));
}

INSTANTIATE_TEST_SUITE_P(Exports, CommandLineTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

class ExportsCallTest : public ScratchTest {};

// Trace mode 4 is set so that a line would have the chance to appear. The call still records its
// name in gl_tSat, which is state shared by all the functions.
TEST_F(ExportsCallTest, VersionTouchesNoDeviceAndWritesNoTrace) {
  WriteIni({{"LOG.LogMode", "4"}});
  EXPECT_STREQ(VersaoDllTavSAT(), "TAVSAT DLL Ver. 02.00");
  EXPECT_STREQ(gl_tSat.CurSatCmdInProc, "VersaoDllTavSAT");
  EXPECT_EQ(TraceLogText().find("VersaoDllTavSAT"), std::string::npos);
  EXPECT_EQ(TraceLogText().find("Communicate"), std::string::npos);
}

TEST_F(ExportsCallTest, EveryCallReturnsTheSameBufferHoldingOnlyTheLastResult) {
  WriteEmulatorIni({{"SAT_EMULATOR.Enable", "0"}});
  char* first = ExtrairLogs(1, "c");
  // A copy is needed: first points into the shared buffer, and the next call replaces the text
  // there.
  const std::string error = first;
  char* second = VersaoDllTavSAT();
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "TAVSAT DLL Ver. 02.00");
  // Nothing of the longer error text survives after the new text.
  for (size_t i = sizeof "TAVSAT DLL Ver. 02.00"; i < error.size() + 2; ++i) ASSERT_EQ(second[i], '\0') << i;
}

TEST_F(ExportsCallTest, FailedCallWritesOneErrorLineOfItsOwn) {
  WriteEmulatorIni({{"SAT_EMULATOR.Enable", "0"}, {"LOG.LogMode", "1"}});
  ExtrairLogs(1, "c");
  const std::string log = TraceLogText();
  // The line carries the length of the reply in front of its text, here 65, and the failed call
  // must leave it even in mode 1.
  EXPECT_NE(log.find("[ExtrairLogs] rc[-01000]ER\n\t << SAT_Rsp[00065:SAT Erro[-01000]Win SAT Nao encontrado!!! "
                     "L[2013] F[Communicate] ]"),
            std::string::npos)
      << log;
  // The label here is SAT_Resp, while ExtrairLogs writes SAT_Rsp. The two differ on purpose in
  // these checks, so a common helper for the trace lines would have to keep both.
  ComunicarCertificadoICPBRASIL(1, "c", "x");
  EXPECT_NE(TraceLogText().find("[ComunicarCertificadoICPBRASIL] rc[-01000]ER\n\t << SAT_Resp["), std::string::npos);
}

TEST_F(ExportsCallTest, SuccessfulCallWritesNoLineOfItsOwnButTheLastSessionQueryTracesBoth) {
  WriteEmulatorIni();
  {
    // This device is gone at the end of the block, which frees the port for the next one.
    FakeDevice device("{session}|15000|ok||");
    ExtrairLogs(1, "c");
    EXPECT_EQ(TraceLogText().find("[ExtrairLogs]"), std::string::npos);
  }
  FakeDevice device("000001|19000|ok||");
  ConsultarUltimaSessaoFiscal(2, "c");
  const std::string log = TraceLogText();
  // This function leaves one line for the command and one for the reply even when it succeeds. The
  // reply's length, 17, is that of "000001|19000|ok||".
  EXPECT_NE(log.find("[ConsultarUltimaSessaoFiscal] rc[000000]WR\n\t >> SAT_Cmd[00038:"), std::string::npos) << log;
  EXPECT_NE(log.find("[ConsultarUltimaSessaoFiscal] rc[000019]OK\n\tSAT->PC <<    SAT_Rsp[00017:000001|19000|ok||]"),
            std::string::npos);
}

}  // namespace
