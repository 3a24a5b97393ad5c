// The road of a call through TAVSAT64.dll or either TAVSAT32.dll under Wine:
// tavsat-cli.exe and a program that loads the DLL at run time, against the
// Linux emulator or an in-process device on a pty that the Wine prefix names
// COMn.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "support/coupon_fixture.h"
#include "support/cups_scheduler.h"
#include "support/emulator_fixture.h"
#include "support/fake_printer.h"
#include "support/test_env.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

namespace {

using Clock = std::chrono::steady_clock;

// The Windows build under test: its folder, its DLL, its bitness and its
// prefix, as "FOLDER|DLL|64|PREFIX" in TAVSAT_WIN_TARGET; by default the
// 64-bit build beside the sources.
struct WinTarget {
  std::string build, dll, bits, prefix;
};

WinTarget Target() {
  const char* set = std::getenv("TAVSAT_WIN_TARGET");
  std::string spec = set != nullptr && set[0] != '\0' ? set : "";
  if (spec.empty()) {
    const std::string build = TAVSAT_WIN_BUILD;
    spec = build + "|TAVSAT64.dll|64|" + build + "/wine-prefix";
  }
  WinTarget t;
  std::string* fields[] = {&t.build, &t.dll, &t.bits, &t.prefix};
  size_t from = 0;
  for (std::string* f : fields) {
    const size_t to = spec.find('|', from);
    *f = spec.substr(from, to == std::string::npos ? std::string::npos : to - from);
    from = to == std::string::npos ? spec.size() : to + 1;
  }
  return t;
}

const WinTarget kTarget = Target();
const std::string kWinBuild = kTarget.build;

bool Exists(const std::string& path) {
  plat::FileStatus st{};
  return plat::Stat(path.c_str(), &st);
}

std::string WinePrefix() { return kTarget.prefix; }

// A Linux path as Windows programs under Wine name it.
std::string WinPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

long MsSince(Clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Each test has its own COM number. The device lock is one named mutex for
// the whole prefix, as it is for a whole Windows machine, so these tests run
// one at a time.
class WineRoadTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    const char* loader = kTarget.bits == "32" ? "/usr/lib/wine/wine" : "/usr/lib/wine/wine64";
    if (kWinBuild.empty() || !Exists(kWinBuild + "/" + kTarget.dll) || !Exists(loader))
      GTEST_SKIP() << "no Windows build or no Wine here: `make build-win` with mingw-w64 and Wine installed";
    scratch::SetEnv("TAVSAT_WINEPREFIX", WinePrefix().c_str());
    scratch::SetEnv("TAVSAT_WINE_ARCH", kTarget.bits.c_str());
    tplat::Child up;
    ASSERT_TRUE(tplat::Spawn({"/bin/bash", TAVSAT_WINE_TOOLS "/prefix.sh", "up"}, &up));
    ASSERT_EQ(tplat::Wait(&up), 0);
  }
  void TearDown() override {
    if (com_ != 0) tplat::RemoveLink(Dosdevices(), "com" + std::to_string(com_));
    ScratchTest::TearDown();
  }
  static std::string Dosdevices() { return WinePrefix() + "/dosdevices"; }

  // COMn of the prefix is the device at path, and SAT.ini points there.
  void UseCom(int com, const std::string& device, IniEdits more = {}) {
    com_ = com;
    ASSERT_TRUE(tplat::PublishLink(Dosdevices(), "com" + std::to_string(com), device));
    more.insert(more.begin(), {"SAT_EMULATOR.SerialPortWindows", "COM" + std::to_string(com)});
    WriteEmulatorIni(more);
  }

  // A Windows program of the build under Wine; its exit status and output.
  static bool Start(const std::string& program, const std::vector<std::string>& args, tplat::Child* child) {
    std::vector<std::string> argv = {TAVSAT_WINE_TOOLS "/run.sh", kWinBuild + "/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    return tplat::Spawn(argv, child);
  }
  static std::pair<int, std::string> Run(const std::string& program, const std::vector<std::string>& args) {
    tplat::Child child;
    if (!Start(program, args, &child)) return {-1, ""};
    std::string out, line;
    // A Windows program's standard output is in text mode: CR LF.
    while (!(line = tplat::ReadLine(child, 60000)).empty()) {
      if (line.back() == '\r') line.pop_back();
      out += line + "\n";
    }
    return {tplat::Wait(&child), out};
  }
  static std::pair<int, std::string> Cli(const std::vector<std::string>& args) { return Run("tavsat-cli.exe", args); }
  // The same with its standard error in the output too.
  static std::pair<int, std::string> RunWithErrors(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kWinBuild + "/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::pair<int, std::string> r = RunToolWithErrors(TAVSAT_WINE_TOOLS "/run.sh", argv);
    r.second.erase(std::remove(r.second.begin(), r.second.end(), '\r'), r.second.end());
    return r;
  }

  // One of Wine's own programs (sc, reg) in the build's prefix; its exit
  // status and output.
  static std::pair<int, std::string> WineProgram(const std::vector<std::string>& args) {
    std::pair<int, std::string> r = RunToolWithErrors(TAVSAT_WINE_TOOLS "/run.sh", args);
    r.second.erase(std::remove(r.second.begin(), r.second.end(), '\r'), r.second.end());
    return r;
  }

  int com_ = 0;
};

TEST_F(WineRoadTest, ConsultarSatPutsTheExactFrameOnTheWireAndLogsInCrLf) {
  FakeDevice device("123456|08000|ok||");
  UseCom(41, device.device(), {{"LOG.LogMode", "4"}});
  EXPECT_EQ(Cli({"ConsultarSAT", "123456"}), std::make_pair(0, std::string("123456|08000|ok||\n")));
  const std::vector<std::string> frames = device.frames();
  ASSERT_EQ(frames.size(), 1u);
  const unsigned char expected[] = {0x02, 0x43, 0x6F, 0x6E, 0x73, 0x75, 0x6C, 0x74, 0x61, 0x72, 0x53,
                                    0x41, 0x54, 0x7C, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x54, 0x03};
  EXPECT_EQ(frames[0], std::string(reinterpret_cast<const char*>(expected), sizeof expected));
  // Text mode: every line of both logs ends in CR LF, and paths use "\".
  const std::vector<std::string> trace = plat::ListFolder("Log", "_SAT_api.log");
  const std::vector<std::string> protocol = plat::ListFolder("Log", "_SAT_ProtocolLog.txt");
  ASSERT_EQ(trace.size(), 1u);
  ASSERT_EQ(protocol.size(), 1u);
  for (const std::string& text : {ReadFile("Log/" + trace[0]), ReadFile("Log/" + protocol[0])}) {
    ASSERT_FALSE(text.empty());
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', lf + 1))
      ASSERT_EQ(text[lf - 1], '\r') << text.substr(lf > 80 ? lf - 80 : 0, 80);
  }
  EXPECT_NE(ReadFile("Log/" + trace[0]).find("pcLogName[Log\\" + protocol[0] + "]"), std::string::npos);
  EXPECT_NE(ReadFile("Log/" + protocol[0]).find("PC->SAT >> [<02>ConsultarSAT|123456<54><03>]OK"), std::string::npos);
}

TEST_F(WineRoadTest, SaleOverOneBlockIsSentWholeAndArchivedInTextMode) {
  FakeDevice device("654321|06000|0000|Emitido com sucesso\n||");
  plat::MakeDir("archive");
  UseCom(42, device.device(), {{"TOLVAN_CFE.Enable", "1"}, {"TOLVAN_CFE.PathWindows", WinPath(dir_ + "/archive")}});
  const std::string sale = "<CFe><infCFe>" + std::string(40000, 'x') + "</infCFe></CFe>";
  WriteFile("sale.xml", sale);
  const auto [status, out] = Cli({"EnviarDadosVenda", "654321", "12345678", "@sale.xml"});
  EXPECT_EQ(status, 0) << out;
  const std::vector<std::string> frames = device.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], Frame("EnviarDadosVenda|654321|12345678|" + sale));
  const std::vector<std::string> archived = plat::ListFolder("archive", ".sat");
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_EQ(archived[0].rfind("venda-cprx-", 0), 0u);
  EXPECT_NE(archived[0].find("-654321-1.sat"), std::string::npos);
  EXPECT_EQ(ReadFile("archive/" + archived[0]), "654321|06000|0000|Emitido com sucesso\r\n||");
}

TEST_F(WineRoadTest, ArchiveDefaultsToTheCommonApplicationDataFolder) {
  const std::string folder = WinePrefix() + "/drive_c/ProgramData/TolvanCFE/Cupons/New";
  for (const std::string& d : {WinePrefix() + "/drive_c/ProgramData/TolvanCFE",
                               WinePrefix() + "/drive_c/ProgramData/TolvanCFE/Cupons", folder})
    plat::MakeDir(d.c_str());
  FakeDevice device("987143|07000|cancelado||");
  UseCom(43, device.device(), {{"TOLVAN_CFE.Enable", "1"}, {"TOLVAN_CFE.PathWindows", ""}});
  EXPECT_EQ(Cli({"CancelarUltimaVenda", "987143", "12345678", "CFe1", "<CFeCanc/>"}).first, 0);
  bool found = false;
  for (const std::string& name : plat::ListFolder(folder.c_str(), "-987143-1.sat")) {
    found = name.rfind("canc-cprx-", 0) == 0 && ReadFile(folder + "/" + name) == "987143|07000|cancelado||";
    plat::RemoveFile((folder + "/" + name).c_str());
  }
  EXPECT_TRUE(found);
}

struct WireFault {
  const char* name;
  int com;
  std::vector<std::string> emulator;
  const char* expected;
};

void PrintTo(const WireFault& c, std::ostream* os) { *os << c.name; }

class WineFaultTest : public WineRoadTest, public ::testing::WithParamInterface<WireFault> {};

const WireFault kWireFaults[] = {
    {"NakOfBlock", 44, {"--nak-block", "1"},
     "SAT Erro[-01005]Win Falha ao enviar Comando ao SAT[\\\\?\\COM44] L[2114] F[Communicate] "},
    {"SilentDevice", 45, {"--silent"}, "SAT Erro[-00001]Win Falha ao receber resposta do  SAT L[2127] F[Communicate] "},
    {"ThreeBadChecksums", 46, {"--bad-checksum", "3"},
     "SAT Erro[-00001]Win Falha ao receber resposta do  SAT L[2127] F[Communicate] "},
    {"OneBadChecksum", 47, {"--bad-checksum", "1"}, "123456|08000|SAT em operação.||"},
};

TEST_P(WineFaultTest, EndsWithItsText) {
  const WireFault& c = GetParam();
  Emulator emu(c.emulator, c.com);
  ASSERT_TRUE(emu.ready());
  UseCom(c.com, emu.device(), {{"SAT_TIMEOUT.ConsultarSAT", "1"}});
  const auto [status, out] = Cli({"ConsultarSAT", "123456"});
  EXPECT_EQ(out, std::string(c.expected) + "\n");
  EXPECT_EQ(status, std::string(c.expected).rfind("SAT Erro[", 0) == 0 ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Wine, WineFaultTest, ::testing::ValuesIn(kWireFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WineRoadTest, ReplyOfAnotherSessionIsSkippedAndADrippingReplyEndsInTime) {
  {
    FakeDevice device("{session}|08000|ok||", 52, {.staleReply = "999999|08000|stale||"});
    UseCom(52, device.device());
    EXPECT_EQ(Cli({"ConsultarSAT", "123456"}).second, "123456|08000|ok||\n");
  }
  {  // an earlier reply before the ACK, holding a NAK and an ACK byte
    FakeDevice device("{session}|08000|ok||", 52, {.frameBeforeAck = "111111|08000|\x15\x06||"});
    UseCom(52, device.device());
    EXPECT_EQ(Cli({"ConsultarSAT", "222222"}).second, "222222|08000|ok||\n");
  }
  FakeDevice device("{session}|08000|ok||", 52, {.dripEveryMs = 40});
  UseCom(52, device.device(), {{"SAT_TIMEOUT.ConsultarSAT", "1"}});
  const auto t0 = Clock::now();
  EXPECT_EQ(Cli({"ConsultarSAT", "1"}).second,
            "SAT Erro[-00001]Win Falha ao receber resposta do  SAT L[2127] F[Communicate] \n");
  EXPECT_LT(MsSince(t0), 3500);
}

TEST_F(WineRoadTest, ActivationCodeIsMaskedInBothLogs) {
  Emulator emu({}, 48);
  ASSERT_TRUE(emu.ready());
  UseCom(48, emu.device(), {{"LOG.LogMode", "4"}});
  const auto [status, out] = Cli({"ConsultarStatusOperacional", "123456", "S3cr3tC0de"});
  EXPECT_EQ(out.rfind("123456|", 0), 0u) << out;
  const std::string trace = TraceLogText();
  const std::vector<std::string> protocol = plat::ListFolder("Log", "_SAT_ProtocolLog.txt");
  ASSERT_EQ(protocol.size(), 1u);
  const std::string frames = ReadFile("Log/" + protocol[0]);
  EXPECT_EQ(trace.find("S3cr3tC0de"), std::string::npos);
  EXPECT_EQ(frames.find("S3cr3tC0de"), std::string::npos);
  EXPECT_NE(trace.find("**********"), std::string::npos);
  EXPECT_NE(frames.find("ConsultarStatusOperacional|123456|**********<"), std::string::npos) << frames;
}

TEST_F(WineRoadTest, SecondProcessGetsTheLockTextAfterThreeSeconds) {
  Emulator emu({"--delay-reply", "6000", "--report-commands"}, 49);
  ASSERT_TRUE(emu.ready());
  UseCom(49, emu.device(), {{"SAT_TIMEOUT.ConsultarSAT", "10"}});
  tplat::Child holder;
  ASSERT_TRUE(Start("tavsat-cli.exe", {"ConsultarSAT", "1"}, &holder));
  ASSERT_TRUE(emu.WaitForCommand("ConsultarSAT", 30000));  // the holder has the lock
  const auto t0 = Clock::now();
  const auto [status, out] = Cli({"ConsultarSAT", "2"});
  const long ms = MsSince(t0);
  EXPECT_EQ(out, "SAT Erro[-01002]Win Falha ao Durante Lock do SAT L[1986] F[Communicate] \n");
  EXPECT_GE(ms, 3000);
  EXPECT_LT(ms, 5500);
  EXPECT_EQ(tplat::Wait(&holder), 0);
}

TEST_F(WineRoadTest, KilledHolderDoesNotBlockTheNextCaller) {
  Emulator emu({"--silent", "--report-commands"}, 50);
  ASSERT_TRUE(emu.ready());
  UseCom(50, emu.device(), {{"SAT_TIMEOUT.ConsultarSAT", "60"}});
  tplat::Child holder;
  ASSERT_TRUE(Start("tavsat-cli.exe", {"ConsultarSAT", "1"}, &holder));
  ASSERT_TRUE(emu.WaitForCommand("ConsultarSAT", 30000));  // the holder has the lock
  tplat::Stop(&holder, true);
  WriteIni({{"SAT_TIMEOUT.ConsultarSAT", "1"}});
  const auto t0 = Clock::now();
  const auto [status, out] = Cli({"ConsultarSAT", "2"});
  // Through the lock: the silent device's text, not the lock's after its 3 s.
  EXPECT_EQ(out, "SAT Erro[-00001]Win Falha ao receber resposta do  SAT L[2127] F[Communicate] \n");
  EXPECT_LT(MsSince(t0), 6000);
}

// A careless caller's NULL texts, at every log mode: every call comes back
// with the device's reply or an error text, and "(null)" never reaches the device.
TEST_F(WineRoadTest, NullTextsComeBackAtEveryLogMode) {
  for (const char* mode : {"0", "1", "4"}) {
    Emulator emu({}, 60);
    ASSERT_TRUE(emu.ready());
    UseCom(60, emu.device(), {{"LOG.LogMode", mode}});
    const auto [status, out] = Run("dynamic_client.exe", {"--null-texts"});
    ASSERT_EQ(status, 0) << "LogMode " << mode << "\n" << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 17) << "LogMode " << mode << "\n" << out;
    EXPECT_NE(out.find("ConsultarSAT|400017|08000|"), std::string::npos) << "LogMode " << mode << "\n" << out;
    EXPECT_EQ(out.find("(null)"), std::string::npos) << out;
    for (const std::string& log : plat::ListFolder("Log", "_SAT_ProtocolLog.txt"))
      EXPECT_EQ(ReadFile("Log/" + log).find("(null)"), std::string::npos) << log;
  }
}

TEST_F(WineRoadTest, ProgramThatLoadsTheDllByNameGetsEveryFunctionsReply) {
  Emulator emu({}, 51);
  ASSERT_TRUE(emu.ready());
  UseCom(51, emu.device(), {{"SAT_TIMEOUT.TesteFimAFim", "3"}, {"SAT_TIMEOUT.AssociarAssinatura", "3"}});
  const auto [status, out] = Run("dynamic_client.exe", {WinPath(std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml")});
  ASSERT_EQ(status, 0) << out;
  // Each line: name|session|code|...; the last fiscal session is the sale's.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"VersaoDllTavSAT", "TAVSAT DLL Ver. 02.00"},
      {"AtivarSAT", "000101|04000|"},
      {"AssociarAssinatura", "000102|13000|"},
      {"ComunicarCertificadoICPBRASIL", "000103|05002|"},  // "C" is no certificate
      {"EnviarDadosVenda", "000104|06000|"},
      {"ConsultarSAT", "000105|08000|"},
      {"TesteFimAFim", "000106|09000|"},
      {"ConsultarStatusOperacional", "000107|10000|"},
      {"ConsultarNumeroSessao", "000108|11003|"},
      {"ConfigurarInterfaceDeRede", "000109|12000|"},
      {"AtualizarSoftwareSAT", "000110|14000|"},
      {"ExtrairLogs", "000111|15000|"},
      {"BloquearSAT", "000112|16000|"},
      {"DesbloquearSAT", "000113|17000|"},
      {"TrocarCodigoDeAtivacao", "000114|18000|"},
      {"CancelarUltimaVenda", "000115|07007|"},
      {"ConsultarUltimaSessaoFiscal", "000104|06000|"},
  };
  size_t at = 0;
  for (const auto& [name, start] : expected) {
    const size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "no line for " << name;
    const std::string line = out.substr(at, end - at);
    EXPECT_EQ(line.rfind(name + "|" + start, 0), 0u) << line.substr(0, 120);
    at = end + 1;
  }
}

// The Windows emulator on one end of a virtual pair (two ptys joined by
// socat), tavsat-cli.exe on the other: as a developer runs both on one
// Windows machine.
TEST_F(WineRoadTest, WindowsEmulatorOnAVirtualPairServesTheDayOfATill) {
  if (!Exists("/usr/bin/socat")) GTEST_SKIP() << "no socat here: apt-get install socat";
  // Stopped on every way out, the emulator before the pair it is served on.
  struct Stopped {
    tplat::Child child;
    ~Stopped() { tplat::Stop(&child); }
  } pair, emu;
  ASSERT_TRUE(tplat::Spawn({"/usr/bin/socat", "pty,raw,echo=0,link=" + dir_ + "/end-a",
                           "pty,raw,echo=0,link=" + dir_ + "/end-b"}, &pair.child));
  ASSERT_TRUE(WaitUntil([&] { return Exists(dir_ + "/end-a") && Exists(dir_ + "/end-b"); }, 5000));
  ASSERT_TRUE(tplat::PublishLink(Dosdevices(), "com54", dir_ + "/end-b"));
  struct Unlinked {
    ~Unlinked() { tplat::RemoveLink(Dosdevices(), "com54"); }
  } unlinked;
  UseCom(53, dir_ + "/end-a", {{"SAT_TIMEOUT.AssociarAssinatura", "3"}});
  ASSERT_TRUE(Start("tavsat-emu.exe", {"--port", "COM54"}, &emu.child));
  std::string ready = tplat::ReadLine(emu.child, 30000);
  if (!ready.empty() && ready.back() == '\r') ready.pop_back();
  EXPECT_EQ(ready, "COM54 \\\\?\\COM54");

  const std::string code = "12345678";
  EXPECT_EQ(Cli({"ConsultarSAT", "701"}).second, "000701|08000|SAT em operação.||\n");
  EXPECT_EQ(Cli({"AtivarSAT", "702", "1", code, "08723218000186", "35"}).second.substr(0, 13), "000702|04000|");
  EXPECT_EQ(Cli({"AssociarAssinatura", "703", code, "1671611400017208723218000186",
                 "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"}).second.substr(0, 13), "000703|13000|");
  WriteFile("sale.xml", ReadFile(std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml"));
  const std::string sale = Cli({"EnviarDadosVenda", "704", code, "@sale.xml"}).second;
  ASSERT_EQ(sale.substr(0, 18), "000704|06000|0000|") << sale.substr(0, 120);
  const std::string key = sale.substr(sale.find("|CFe") + 1, 47);
  // Signed by the key the Windows build made, as a client verifies it.
  if (Exists("/usr/bin/xmlsec1")) {
    WriteFile(dir_ + "/cfe.xml", Base64Decode(Fields(sale)[6]));
    EXPECT_EQ(RunTool("/usr/bin/xmlsec1", {"--verify", "--trusted-pem", kWinBuild + "/emulator-signer/emulator-cert.pem",
                                           "--id-attr:Id", "infCFe", dir_ + "/cfe.xml"}).first, 0);
  }
  std::string cancel = ReadFile(std::string(TAVSAT_SAMPLES) + "/cancel-template.xml");
  cancel.replace(cancel.find("CHAVE"), 5, key);
  WriteFile("cancel.xml", cancel);
  EXPECT_EQ(Cli({"CancelarUltimaVenda", "705", code, key, "@cancel.xml"}).second.substr(0, 18), "000705|07000|0000|");
  EXPECT_EQ(Cli({"CancelarUltimaVenda", "706", code, key, "@cancel.xml"}).second.substr(0, 18), "000706|07007|1218|");
  // Its documents are read by a real XML parser: what is not XML is refused,
  // what any parser takes is issued, accents from character references too.
  const std::string one = ReadFile(std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml");
  std::string deep = "</pgto><infAdic>";
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  deep += "</infAdic>";
  const struct { const char* from; const char* to; const char* reply; } cases[] = {
      {"nItem=\"1\"", "nItem=\"1\" nItem=\"2\"", "000707|06010|1999|"},
      {"<CFe>", "<!DOCTYPE CFe [<!ENTITY e \"x\">]><CFe>", "000708|06010|1999|"},
      {"</pgto>", deep.c_str(), "000709|06010|1999|"},
      {"Cafe torrado", "Caf&#233; torrado", "000710|06000|0000|"},
  };
  for (const auto& c : cases) {
    std::string xml = one;
    xml.replace(xml.find(c.from), std::string(c.from).size(), c.to);
    WriteFile("case.xml", xml);
    const std::string reply = Cli({"EnviarDadosVenda", std::string(c.reply).substr(0, 6), code, "@case.xml"}).second;
    EXPECT_EQ(reply.substr(0, 18), c.reply) << c.to << ": " << reply.substr(0, 200);
  }
}

// The hub as a Windows service under Wine's Service Control Manager:
// installed with the activation code in a file of its state folder, never on
// its command line; started, a call that needs the code served, stopped and
// removed, the state folder kept.
TEST_F(WineRoadTest, HubRunsAsAServiceOfTheServiceManager) {
  Emulator emu({}, 59);
  ASSERT_TRUE(emu.ready());
  UseCom(59, emu.device());
  ASSERT_EQ(Fields(AtivarSAT(1, 1, kCode.c_str(), "08723218000186", 35))[1], "04000");
  ASSERT_EQ(Fields(AssociarAssinatura(2, kCode.c_str(), kCnpjs.c_str(), kSign.c_str()))[1], "13000");
  const std::string state = dir_ + "/servico";
  ASSERT_TRUE(plat::MakeDir(state.c_str()));
  WriteFile(state + "/SAT.ini", ReadFile(dir_ + "/SAT.ini"));  // the service works in its state folder
  const std::string port = std::to_string(FreeLocalPort());
  scratch::SetEnv("TAVSAT_CODE", kCode.c_str());
  const auto [installed, said] =
      RunWithErrors("tavsat-hub.exe", {"--install-service", "--port", port, "--state", WinPath(state)});
  scratch::SetEnv("TAVSAT_CODE", "");
  ASSERT_EQ(installed, 0) << said;
  EXPECT_NE(said.find("installed the service tavsat-hub"), std::string::npos) << said;
  EXPECT_EQ(ReadFile(state + "/activation-code"), kCode + "\r\n");
  const std::string registered =
      WineProgram({"reg", "query", "HKLM\\System\\CurrentControlSet\\Services\\tavsat-hub", "/v", "ImagePath"}).second;
  EXPECT_NE(registered.find("--service --port " + port), std::string::npos) << registered;
  EXPECT_NE(registered.find("--code-file"), std::string::npos) << registered;
  EXPECT_EQ(registered.find(kCode), std::string::npos) << registered;
  const std::string events = "HKLM\\System\\CurrentControlSet\\Services\\EventLog\\Application\\tavsat-hub";
  const std::string source = WineProgram({"reg", "query", events, "/v", "EventMessageFile"}).second;
  EXPECT_NE(source.find("tavsat-hub.exe"), std::string::npos) << source;

  const std::string url = "http://127.0.0.1:" + port + "/v1/ConsultarStatusOperacional";
  const auto ask = [&] {
    return RunTool("/usr/bin/curl", {"-s", "-m", "10", "-w", "\n", "-H", "Content-Type: application/json", "-d",
                                     "{\"numero_caixa\": 3}", url}).second;
  };
  ASSERT_EQ(WineProgram({"sc", "start", "tavsat-hub"}).first, 0);
  std::string status;
  EXPECT_TRUE(WaitUntil([&] { return (status = ask()).find("\"NSERIE\":\"900004019\"") != std::string::npos; }, 60000))
      << status.substr(0, 300) << ReadFile(state + "/hub.log");
  ASSERT_EQ(WineProgram({"sc", "stop", "tavsat-hub"}).first, 0);
  EXPECT_TRUE(WaitUntil([&] { return ask() == "\n"; }, 30000));
  const auto [removed, removal] = RunWithErrors("tavsat-hub.exe", {"--uninstall-service"});
  EXPECT_EQ(removed, 0) << removal;
  EXPECT_NE(WineProgram({"reg", "query", "HKLM\\System\\CurrentControlSet\\Services\\tavsat-hub"}).first, 0);
  EXPECT_NE(WineProgram({"reg", "query", events}).first, 0);
  const auto [again, none] = RunWithErrors("tavsat-hub.exe", {"--uninstall-service"});
  EXPECT_EQ(again, 1);
  EXPECT_NE(none.find("no service tavsat-hub to remove"), std::string::npos) << none;
  EXPECT_NE(ReadFile(state + "/audit.log").find("ConsultarStatusOperacional"), std::string::npos);
}

// The installer in a prefix of its own: msiexec puts the library, the tools
// (on the PATH), the hub's service (registered, stopped) and, on request, the
// library in a till's folder; msiexec /x takes all of it away and leaves the
// hub's state folder.
TEST_F(WineRoadTest, InstallerPutsItAllInPlaceAndTakesItAllAway) {
  const std::vector<std::string> msis = plat::ListFolder(kWinBuild.c_str(), ".msi");
  if (msis.empty()) GTEST_SKIP() << "no installer in " << kWinBuild << " (the 32-bit one is the stdcall build's)";
  const std::string prefix = dir_ + "/prefixo";
  scratch::SetEnv("TAVSAT_WINEPREFIX", prefix.c_str());
  struct Down {
    ~Down() { RunTool("/bin/bash", {TAVSAT_WINE_TOOLS "/prefix.sh", "down"}); }
  } down;
  ASSERT_EQ(RunTool("/bin/bash", {TAVSAT_WINE_TOOLS "/prefix.sh", "up"}).first, 0);
  const std::string msi = WinPath(kWinBuild + "/" + msis[0]), till = dir_ + "/pdv";
  const auto [installed, installing] = WineProgram({"msiexec", "/i", msi, "/qn", "TILLDIR=" + WinPath(till) + "\\"});
  ASSERT_EQ(installed, 0) << installing;
  std::string programs = prefix + "/drive_c/Program Files/TAVSAT";
  if (!Exists(programs)) programs = prefix + "/drive_c/Program Files (x86)/TAVSAT";
  std::vector<std::string> files = {kTarget.dll, "tavsat-cli.exe", "tavsat-doctor.exe", "tavsat-extrato.exe",
                                    "tavsat-extrato.dll", "tavsat-hub.exe"};
  if (kTarget.bits == "32") files.push_back("cdecl/" + kTarget.dll);
  for (const std::string& f : files) EXPECT_TRUE(Exists(programs + "/" + f)) << f;
  EXPECT_TRUE(Exists(till + "/" + kTarget.dll));
  const auto [ran, version] = WineProgram({"cmd", "/c", "tavsat-cli --version"});
  EXPECT_EQ(ran, 0) << version;
  EXPECT_NE(version.find("tavsat-cli"), std::string::npos) << version;
  const std::string service = "HKLM\\System\\CurrentControlSet\\Services\\tavsat-hub";
  const std::string registered = WineProgram({"reg", "query", service}).second;
  EXPECT_NE(registered.find("Start    REG_DWORD    0x3"), std::string::npos) << registered;  // on demand
  EXPECT_NE(registered.find("--service --state"), std::string::npos) << registered;
  EXPECT_NE(WineProgram({"sc", "query", "tavsat-hub"}).second.find("STOPPED"), std::string::npos);
  const std::string events = "HKLM\\System\\CurrentControlSet\\Services\\EventLog\\Application\\tavsat-hub";
  const std::string source = WineProgram({"reg", "query", events, "/v", "EventMessageFile"}).second;
  EXPECT_NE(source.find("TAVSAT\\tavsat-hub.exe"), std::string::npos) << source;
  // Configured, the service starts and serves; the uninstall stops it.
  const std::string state = prefix + "/drive_c/ProgramData/TAVSAT/hub", port = std::to_string(FreeLocalPort());
  ASSERT_EQ(RunTool("/bin/mkdir", {"-p", state}).first, 0);
  WriteFile(state + "/hub.json", "{\"port\": " + port + "}");
  ASSERT_EQ(WineProgram({"sc", "start", "tavsat-hub"}).first, 0);
  const auto page = [&] {
    return RunTool("/usr/bin/curl", {"-s", "-m", "10", "-o", "/dev/null", "-w", "%{http_code}\n", "http://127.0.0.1:" + port + "/"})
        .second;
  };
  EXPECT_TRUE(WaitUntil([&] { return page() == "200\n"; }, 60000));

  const auto [removed, removing] = WineProgram({"msiexec", "/x", msi, "/qn"});
  ASSERT_EQ(removed, 0) << removing;
  EXPECT_FALSE(Exists(programs)) << RunToolWithErrors("/bin/ls", {"-lR", programs}).second;
  EXPECT_FALSE(Exists(till + "/" + kTarget.dll));
  EXPECT_NE(WineProgram({"reg", "query", service}).first, 0);
  EXPECT_NE(WineProgram({"reg", "query", events}).first, 0);
  const std::string path =
      WineProgram({"reg", "query", "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment", "/v", "PATH"})
          .second;
  EXPECT_EQ(path.find("TAVSAT"), std::string::npos) << path;
  EXPECT_EQ(page(), "000\n");
  EXPECT_TRUE(Exists(state + "/audit.log") && Exists(state + "/hub.json"));
}

// The receipt on Windows: the text, the printer's own ESC/POS commands, its
// raster images and the HTML page byte for byte as on Linux.
TEST_F(WineRoadTest, ExtratoWritesTextEscPosAndHtmlAsOnLinux) {
  FixtureCoupon coupon;
  coupon.cpf = "11144477735";
  WriteFile("cfe.xml", CfeXml(coupon));
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "text"}, {"--format", "escpos"}, {"--format", "escpos", "--raster"}, {"--format", "html"}};
  for (std::vector<std::string> options : cases) {
    options.insert(options.end(), {"--paper", "58mm", "--out"});
    std::vector<std::string> windows = options, linux = options;
    windows.insert(windows.end(), {"w.out", "cfe.xml"});
    linux.insert(linux.end(), {"l.out", "cfe.xml"});
    EXPECT_EQ(Run("tavsat-extrato.exe", windows).first, 0) << options[1];
    EXPECT_EQ(RunTool(TAVSAT_EXTRATO_PATH, linux).first, 0) << options[1];
    EXPECT_TRUE(ReadFile("w.out") == ReadFile("l.out")) << options[1] << " " << options[2];
  }
}

// The drawn receipt on Windows, against the Linux one: the codes decode from
// the PNG and from the PDF as poppler renders it, the PNG is as wide as the
// printer's line, and the PDF's text holds every line of the receipt.
TEST_F(WineRoadTest, ExtratoDrawsPngAndPdfWhoseCodesDecode) {
  for (const char* tool : {"/usr/bin/zbarimg", "/usr/bin/pdftoppm", "/usr/bin/pdftotext"}) {
    if (!Exists(tool)) GTEST_SKIP() << "no " << tool << " here: apt-get install zbar-tools poppler-utils";
  }
  WriteFile("cfe.xml", CfeXml(FixtureCoupon{}));
  const auto decoded = [&](const std::string& image) {
    return RunTool("/usr/bin/zbarimg", {"-q", "--raw", "-Sdisable", "-Sqrcode.enable", "-Scode128.enable", image}).second;
  };
  ASSERT_EQ(RunTool(TAVSAT_EXTRATO_PATH, {"--format", "png", "--out", "l.png", "cfe.xml"}).first, 0);
  const std::string codes = decoded(dir_ + "/l.png");
  ASSERT_NE(codes.find('|'), std::string::npos) << codes;  // the QR code's fields
  const auto [png, pngSaid] = RunWithErrors("tavsat-extrato.exe", {"--format", "png", "--out", "w.png", "cfe.xml"});
  ASSERT_EQ(png, 0) << pngSaid;
  EXPECT_EQ(decoded(dir_ + "/w.png"), codes);
  const std::string bytes = ReadFile("w.png");
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(16, 4), std::string("\0\0\x02\x40", 4));  // 576 dots
  const auto [pdf, pdfSaid] = RunWithErrors("tavsat-extrato.exe", {"--format", "pdf", "--out", "w.pdf", "cfe.xml"});
  ASSERT_EQ(pdf, 0) << pdfSaid;
  ASSERT_EQ(RunTool("/usr/bin/pdftoppm", {"-r", "203", "-gray", "-singlefile", dir_ + "/w.pdf", dir_ + "/w-page"}).first, 0);
  EXPECT_EQ(decoded(dir_ + "/w-page.pgm"), codes);
  ASSERT_EQ(RunTool("/usr/bin/pdftotext", {"-layout", dir_ + "/w.pdf", dir_ + "/w.txt"}).first, 0);
  ASSERT_EQ(RunTool(TAVSAT_EXTRATO_PATH, {"--out", "l.txt", "cfe.xml"}).first, 0);
  const auto words = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      const bool blank = c == ' ' || c == '\n' || c == '\f';
      if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : c;
    }
    return out;
  };
  const std::string pdfText = words(ReadFile("w.txt")), receipt = ReadFile("l.txt");
  for (std::size_t at = 0, nl; at < receipt.size(); at = nl + 1) {
    nl = receipt.find('\n', at);
    const std::string line = words(receipt.substr(at, nl - at));
    if (line.find_first_not_of(" -=") == std::string::npos) continue;
    EXPECT_NE(pdfText.find(line.back() == ' ' ? line.substr(0, line.size() - 1) : line), std::string::npos) << line;
  }
}

// The Windows receipt printed to a network printer: what escpos writes,
// byte for byte; paper out keeps it, and the kept file prints again.
TEST_F(WineRoadTest, ExtratoPrintsToANetworkPrinterAsOnLinux) {
  WriteFile("cfe.xml", CfeXml(FixtureCoupon{}));
  ASSERT_EQ(RunTool(TAVSAT_EXTRATO_PATH, {"--format", "escpos", "--out", "expected.bin", "cfe.xml"}).first, 0);
  const std::string expected = ReadFile("expected.bin");
  FakePrinter printer(dir_ + "/got", "16,12,12");
  const auto [status, out] = RunWithErrors("tavsat-extrato.exe", {"--printer", printer.destination(), "--status", "cfe.xml"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(printer.received(expected.size()) == expected);
  FakePrinter paperOut(dir_ + "/none", "16,12,72");
  const auto [fault, said] = RunWithErrors("tavsat-extrato.exe", {"--printer", paperOut.destination(), "--status", "cfe.xml"});
  EXPECT_EQ(fault, 75) << said;
  EXPECT_NE(said.find("paper out: nothing was printed"), std::string::npos) << said;
  const std::vector<std::string> kept = plat::ListFolder(dir_.c_str(), ".escpos");
  ASSERT_EQ(kept.size(), 1u) << said;
  EXPECT_TRUE(ReadFile(kept[0]) == expected);
}

// windows:PRINTER: a RAW job through the spooler. Wine's spooler hands its
// printers' jobs to CUPS: a scheduler of the test's own delivers it to the
// tests' printer, byte for byte.
TEST_F(WineRoadTest, ExtratoPrintsThroughTheSpoolerAsARawJob) {
  if (const std::string why = CupsScheduler::Missing(); !why.empty()) GTEST_SKIP() << why;
  WriteFile("cfe.xml", CfeXml(FixtureCoupon{}));
  ASSERT_EQ(RunTool(TAVSAT_EXTRATO_PATH, {"--format", "escpos", "--out", "expected.bin", "cfe.xml"}).first, 0);
  const std::string expected = ReadFile("expected.bin");
  FakePrinter printer(dir_ + "/got", "16,12,12");
  const CupsScheduler cups(printer.port());
  scratch::SetEnv("CUPS_SERVER", cups.socket().c_str());
  const auto [status, out] = RunWithErrors("tavsat-extrato.exe", {"--printer", "windows:Recibos", "cfe.xml"});
  const auto [missing, said] = RunWithErrors("tavsat-extrato.exe", {"--printer", "windows:No Such Printer", "cfe.xml"});
  scratch::SetEnv("CUPS_SERVER", "");
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(printer.received(expected.size()) == expected);
  EXPECT_EQ(missing, 69) << said;
  EXPECT_NE(said.find("printer windows:No Such Printer: the job was not taken: "), std::string::npos) << said;
}

// The coupons kept on Windows: tavsat-cli.exe finds the archive from
// SAT.ini's PathWindows and exports the very files, manifest and all, that
// the Linux build exports from the same archive.
TEST_F(WineRoadTest, ArchiveExportWritesTheSameFolderAsOnLinux) {
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  plat::MakeDir("cupons");
  WriteEmulatorIni({{"SAT_TIMEOUT.AssociarAssinatura", "3"}, {"TOLVAN_CFE.Enable", "1"},
                    {"TOLVAN_CFE.PathLinux", dir_ + "/cupons"}, {"TOLVAN_CFE.PathWindows", WinPath(dir_ + "/cupons")}});
  ASSERT_EQ(Fields(AtivarSAT(1, 1, kCode.c_str(), "08723218000186", 35))[1], "04000");
  ASSERT_EQ(Fields(AssociarAssinatura(2, kCode.c_str(), kCnpjs.c_str(), kSign.c_str()))[1], "13000");
  const std::string key = Fields(EnviarDadosVenda(3, kCode.c_str(), Sample("sale-buyer-cpf.xml").c_str()))[8];
  ASSERT_EQ(Fields(CancelarUltimaVenda(4, kCode.c_str(), key.c_str(), CancellationOf(key).c_str()))[1], "07000");
  ASSERT_EQ(Fields(EnviarDadosVenda(5, kCode.c_str(), Sample("sale-many-items.xml").c_str()))[1], "06000");

  ASSERT_EQ(RunCli({"archive", "export", "linux"}).first, 0);
  const auto [status, out] = Cli({"archive", "export", "windows"});
  ASSERT_EQ(status, 0) << out;
  const std::vector<std::string> files = plat::ListFolder("linux", "");
  EXPECT_EQ(files.size(), 5u);
  EXPECT_EQ(plat::ListFolder("windows", "").size(), files.size());
  for (const std::string& f : files) EXPECT_EQ(ReadFile("windows/" + f), ReadFile("linux/" + f)) << f;
  const auto [checked, said] = Cli({"archive", "check", "windows"});
  EXPECT_EQ(checked, 0) << said;
}

// Retire through tavsat-cli.exe, twice: the second run replaces the log and
// the summary that the first one wrote, and finds nothing new to export.
TEST_F(WineRoadTest, RetireRunsTwiceOnWindows) {
  Emulator emu({}, 57);
  ASSERT_TRUE(emu.ready());
  plat::MakeDir("cupons");
  plat::MakeDir("r");
  UseCom(57, emu.device(), {{"SAT_TIMEOUT.AssociarAssinatura", "3"}, {"TOLVAN_CFE.Enable", "1"},
                            {"TOLVAN_CFE.PathWindows", WinPath(dir_ + "/cupons")}});
  const std::string code = "12345678";
  EXPECT_EQ(Cli({"AtivarSAT", "702", "1", code, "08723218000186", "35"}).second.substr(0, 13), "000702|04000|");
  EXPECT_EQ(Cli({"AssociarAssinatura", "703", code, "1671611400017208723218000186",
                 "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"}).second.substr(0, 13), "000703|13000|");
  WriteFile("sale.xml", ReadFile(std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml"));
  ASSERT_EQ(Cli({"EnviarDadosVenda", "704", code, "@sale.xml"}).second.substr(0, 13), "000704|06000|");
  for (const char* run : {"first", "second"}) {
    const auto [status, out] = Cli({"retire", "--code", code, "--out", "r"});
    EXPECT_EQ(status, 0) << run << "\n" << out;
    EXPECT_NE(out.find(std::string("900004019-cfe: ") + (run[0] == 'f' ? "1 coupon file written" : "0 coupon files written")),
              std::string::npos) << out;
  }
  EXPECT_NE(ReadFile("r/900004019-retire.txt").find("Left to do on the tax office's portal"), std::string::npos);
  EXPECT_EQ(Cli({"archive", "check", "r\\900004019-cfe"}).first, 0);
}

// tavsat-hub.exe under Wine, on the system's HTTP Server API: a till's sale
// by curl through the existing hub's interface, the JSON interface, and the
// hub's refusals, as on Linux.
TEST_F(WineRoadTest, HubServesTillsOnWindows) {
  if (!Exists(kWinBuild + "/tavsat-hub.exe")) GTEST_SKIP() << "the hub is built for 64-bit Windows only";
  Emulator emu({}, 58);
  ASSERT_TRUE(emu.ready());
  UseCom(58, emu.device(), {{"SAT_TIMEOUT.AssociarAssinatura", "3"}});
  ASSERT_EQ(Fields(AtivarSAT(1, 1, kCode.c_str(), "08723218000186", 35))[1], "04000");
  ASSERT_EQ(Fields(AssociarAssinatura(2, kCode.c_str(), kCnpjs.c_str(), kSign.c_str()))[1], "13000");
  scratch::SetEnv("TAVSAT_CODE", kCode.c_str());
  struct Stopped {
    tplat::Child child;
    ~Stopped() { tplat::Stop(&child); }
  } hub;
  ASSERT_TRUE(Start("tavsat-hub.exe", {"--port", "0", "--state", WinPath(dir_ + "/hub"), "--allow-origin",
                                       "http://127.0.0.1:8080"}, &hub.child));
  const std::string ready = tplat::ReadLine(hub.child, 60000);
  const std::string listening = "listening on http://127.0.0.1:";
  ASSERT_NE(ready.find(listening), std::string::npos) << ready;
  std::string port = ready.substr(ready.find(listening) + listening.size());
  port = port.substr(0, port.find_first_not_of("0123456789"));  // without the console's CR
  const std::string url = "http://127.0.0.1:" + port;
  auto curl = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-s", "-m", "30", "-w", "\n%{http_code}\n"});
    const auto [rc, out] = RunTool("/usr/bin/curl", args);
    return out;
  };
  const std::string sale = curl({"--data-urlencode", "numero_caixa=2", "--data-urlencode",
                                 "dados_venda@" + std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml",
                                 url + "/hub/v1/enviardadosvenda"});
  EXPECT_NE(sale.find("{\"funcao\":\"EnviarDadosVenda\",\"retorno\":\"101800|06000|0000|"), std::string::npos)
      << sale.substr(0, 300);
  EXPECT_NE(sale.find("\n200\n"), std::string::npos);
  const std::string status = curl({"-H", "Content-Type: application/json", "-d", "{\"numero_caixa\": 3}",
                                   url + "/v1/ConsultarStatusOperacional"});
  EXPECT_NE(status.find("\"NSERIE\":\"900004019\""), std::string::npos) << status.substr(0, 300);
  EXPECT_NE(curl({"-d", "numero_caixa=1", url + "/hub/v1/bloquearsat"}).find("\n403\n"), std::string::npos);
  EXPECT_NE(curl({"-d", "numero_caixa=1000", url + "/hub/v1/consultarsat"}).find("campo\":\"numero_caixa"),
            std::string::npos);
  EXPECT_NE(curl({url + "/"}).find("<td id=\"serial\">900004019</td>"), std::string::npos);
  // The same gate as on Linux: pages of other origins and foreign host names reach nothing.
  struct Edge {
    const char* what;
    std::vector<std::string> args;
    const char* expected;
  };
  const Edge edges[] = {
      {"a page of another origin", {"-H", "Origin: http://evil.example", "-d", "numero_caixa=1"}, "\n403\n"},
      {"a NUL in a field", {"-d", "numero_caixa=1%00"}, "\n400\n"},
      {"the allowed page's preflight", {"-i", "-X", "OPTIONS", "-H", "Origin: http://127.0.0.1:8080",
                                        "-H", "Access-Control-Request-Method: POST"},
       "Access-Control-Allow-Origin: http://127.0.0.1:8080"},
      {"the allowed page's call", {"-i", "-H", "Origin: http://127.0.0.1:8080", "-d", "numero_caixa=1"},
       "Access-Control-Allow-Origin: http://127.0.0.1:8080"},
  };
  for (const Edge& e : edges) {
    std::vector<std::string> args = e.args;
    args.push_back(url + "/hub/v1/consultarsat");
    const std::string out = curl(args);
    EXPECT_NE(out.find(e.expected), std::string::npos) << e.what << ": " << out.substr(0, 300);
  }
  // A foreign host name matches no address the hub registered: the system turns it away itself
  // (Windows with 400, Wine by never answering), and the hub never sees it.
  const std::string rebound = curl({"-m", "5", "-H", "Host: rebind.evil.example", "-d", "numero_caixa=1",
                                    url + "/hub/v1/consultarsat"});
  EXPECT_EQ(rebound.find("\n200\n"), std::string::npos) << rebound.substr(0, 300);
  // A second hub on the same state folder would hand out the same sessions.
  tplat::Child second;
  ASSERT_TRUE(Start("tavsat-hub.exe", {"--port", "0", "--state", WinPath(dir_ + "/hub")}, &second));
  EXPECT_EQ(tplat::Wait(&second), 1);
}

// A till that keeps the DLL loaded while its device moves: the listing of
// ports that the DLL keeps never sends a call to a port the device has left.
// The device is the emulator, behind every COM link of the prefix; the test
// moves the "Ports" device that names it, as Plug and Play would.
TEST_F(WineRoadTest, KeptPortListingFollowsTheDevice) {
  Emulator emu({}, 59);
  ASSERT_TRUE(emu.ready());
  struct Cleaned {
    std::string dosdevices;
    ~Cleaned() {
      for (const char* com : {"COM62", "COM63", "COM64"}) {
        (void)Run("fake_ports.exe", {"remove", com});
        tplat::RemoveLink(dosdevices, "com" + std::string(com + 3));
      }
    }
  } cleaned{Dosdevices()};
  for (const char* com : {"com62", "com63", "com64"}) ASSERT_TRUE(tplat::PublishLink(Dosdevices(), com, emu.device()));
  const IniEdits base = {{"SAT_EMULATOR.Enable", "0"}, {"SAT_TIMEOUT.ConsultarSAT", "3"}, {"LOG.LogMode", "0"}};
  auto ini = [&](IniEdits more) {
    more.insert(more.begin(), base.begin(), base.end());
    WriteIni(more);
  };
  auto ports = [](std::vector<std::string> args) { return Run("fake_ports.exe", args).first; };
  ini({});
  ASSERT_EQ(ports({"add", "COM62", "USB TAVSAT (COM62)"}), 0);

  struct Stopped {
    tplat::Child child;
    ~Stopped() { tplat::Stop(&child); }
  } till;
  ASSERT_TRUE(Start("call_steps.exe", {}, &till.child));
  int step = 0;
  auto call = [&](int session) {
    WriteFile("step" + std::to_string(++step), std::to_string(session));
    std::string line = tplat::ReadLine(till.child, 30000);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  EXPECT_EQ(call(701).substr(0, 13), "000701|08000|");

  // Plugged into another port: the system's list of ports changes.
  ASSERT_EQ(ports({"remove", "COM62"}), 0);
  tplat::RemoveLink(Dosdevices(), "com62");
  ASSERT_EQ(ports({"add", "COM63", "USB TAVSAT (COM63)"}), 0);
  EXPECT_EQ(call(702).substr(0, 13), "000702|08000|");

  // The port it was on no longer opens, though the list did not tell: the
  // call looks again and uses the port found.
  ASSERT_EQ(ports({"remove", "COM63", "--quiet"}), 0);
  tplat::RemoveLink(Dosdevices(), "com63");
  ASSERT_EQ(ports({"add", "COM64", "USB TAVSAT (COM64)", "--quiet"}), 0);
  EXPECT_EQ(call(703).substr(0, 13), "000703|08000|");

  // FixarPorta is read on every call, over the kept listing.
  ini({{"SERIAL_PORT_CONFIG.FixarPorta", "COM65"}});
  EXPECT_EQ(call(704).substr(0, 9), "SAT Erro[");
  ini({{"SERIAL_PORT_CONFIG.FixarPorta", ""}});
  const std::string r705 = call(705);
  EXPECT_EQ(r705.substr(0, 13), "000705|08000|") << r705;

  // No device left (the system's list loses the port that it still had):
  // the emulator switch decides, on every call.
  ASSERT_EQ(ports({"remove", "COM64"}), 0);
  ASSERT_EQ(ports({"remove", "COM63"}), 0);
  const std::string r706 = call(706);
  EXPECT_NE(r706.find("SAT Nao encontrado"), std::string::npos) << r706;
  ini({{"SAT_EMULATOR.Enable", "1"}, {"SAT_EMULATOR.SerialPortWindows", "COM64"}});
  EXPECT_EQ(call(707).substr(0, 13), "000707|08000|");
  WriteFile("step" + std::to_string(++step), "stop");
  EXPECT_EQ(tplat::Wait(&till.child), 0);
}

// A 32-bit program built for one calling convention keeps its stack through
// 1700 calls of its own folder's DLL, and sees the other folder's DLL move it.
TEST_F(WineRoadTest, ConventionOfTheDllIsTheConventionOfItsFolder) {
  if (kTarget.bits != "32") GTEST_SKIP() << "one calling convention on 64-bit Windows";
  WriteIni({{"SAT_EMULATOR.Enable", "0"}, {"LOG.LogMode", "0"}});
  const std::string folder = kWinBuild.substr(0, kWinBuild.find_last_of('/') + 1);
  const std::string other = kWinBuild.substr(folder.size()) == "stdcall" ? "cdecl" : "stdcall";
  const auto [own, ownOut] = Run("convention_check.exe", {WinPath(kWinBuild + "/TAVSAT32.dll")});
  EXPECT_EQ(own, 0) << ownOut;
  const auto [mismatch, mismatchOut] = Run("convention_check.exe", {WinPath(folder + other + "/TAVSAT32.dll")});
  EXPECT_EQ(mismatch, 1) << mismatchOut;
  EXPECT_NE(mismatchOut.find("moved the stack pointer by"), std::string::npos) << mismatchOut;
}

// The tools of this build given another library: both conventions of a
// 32-bit one (the tests' stand-in for another maker's is found by its
// decorated names and called stdcall whatever --convention says), and one
// of the other bitness, one with no SAT function and one that ends the
// program that loads it, each told as such; the doctor tells the other
// bitness the same way.
TEST_F(WineRoadTest, ToolsLoadTheLibrariesOfTheirKindAndNameTheOthers) {
  Emulator emu({}, 61);
  ASSERT_TRUE(emu.ready());
  UseCom(61, emu.device());
  const std::string win32 = std::string(TAVSAT_WIN32_BUILD);
  const std::string maker = kWinBuild + "/test-libraries/libsatmaker.dll";
  scratch::SetEnv("TAVSAT_MAKER_TARGET", WinPath(kWinBuild + "/" + kTarget.dll).c_str());
  struct Case {
    std::string library, convention;
    std::string said;  // in the output, with exit status 0 where it is a reply
  };
  std::vector<Case> cases = {{maker, "cdecl", "|08000|SAT em opera\xC3\xA7\xC3\xA3o.||"},
                             {kWinBuild + "/test-libraries/libnosat.dll", "stdcall", "exports none of the SAT functions"},
                             {kWinBuild + "/test-libraries/libcrashing.dll", "stdcall",
                              "libcrashing.dll cannot be used: it ended the program while loading (exit status 0x"}};
  if (kTarget.bits == "32") {
    cases.push_back({win32 + "/stdcall/TAVSAT32.dll", "stdcall", "|08000|"});
    cases.push_back({win32 + "/cdecl/TAVSAT32.dll", "cdecl", "|08000|"});
    cases.push_back({std::string(TAVSAT_WIN_BUILD) + "/TAVSAT64.dll", "stdcall",
                     "is a 64-bit Windows library (x86-64): this tavsat-cli is 32-bit (x86); use the 64-bit "
                     "tavsat-cli.exe (x86-64)"});
  } else {
    cases.push_back({win32 + "/stdcall/TAVSAT32.dll", "stdcall",
                     "is a 32-bit Windows library (x86): this tavsat-cli is 64-bit (x86-64); use the 32-bit "
                     "tavsat-cli.exe (x86)"});
  }
  for (const Case& c : cases) {
    if (!Exists(c.library)) continue;  // that build is not here
    const auto [status, out] =
        RunWithErrors("tavsat-cli.exe", {"--library", WinPath(c.library), "--convention", c.convention, "ConsultarSAT", "-"});
    EXPECT_NE(out.find(c.said), std::string::npos) << c.library << "\n" << out;
    EXPECT_EQ(status, c.said[0] == '|' ? 0 : 2) << c.library << "\n" << out;
  }
  const auto [refused, said] = RunWithErrors("tavsat-cli.exe", {"--library", WinPath(maker), "VersaoDllTavSAT"});
  EXPECT_EQ(refused, 2);
  EXPECT_NE(said.find("exports no VersaoDllTavSAT: this call is refused"), std::string::npos) << said;
  const auto [healthy, report] = Run("tavsat-doctor.exe", {"--library", WinPath(maker)});
  EXPECT_EQ(healthy, 0) << report;
  EXPECT_NE(report.find("PASS  SAT library: "), std::string::npos) << report;
  EXPECT_NE(report.find(std::string("a ") + kTarget.bits + "-bit Windows library"), std::string::npos) << report;
  EXPECT_NE(report.find(kTarget.bits == "32" ? ", stdcall, exports 16 of the 16 functions" : ", exports 16 of the 16 functions"),
            std::string::npos) << report;
  EXPECT_NE(report.find("PASS  ConsultarSAT: the device answered"), std::string::npos) << report;
  const std::string other = kTarget.bits == "32" ? std::string(TAVSAT_WIN_BUILD) + "/TAVSAT64.dll"
                                                 : win32 + "/stdcall/TAVSAT32.dll";
  if (Exists(other)) {
    const auto [failed, otherReport] = Run("tavsat-doctor.exe", {"--library", WinPath(other)});
    EXPECT_EQ(failed, 1) << otherReport;
    EXPECT_NE(otherReport.find("FAIL  SAT library: "), std::string::npos) << otherReport;
    EXPECT_NE(otherReport.find("use the " + std::string(kTarget.bits == "32" ? "64" : "32") + "-bit tavsat-doctor.exe"),
              std::string::npos) << otherReport;
  }
  scratch::SetEnv("TAVSAT_MAKER_TARGET", "");
}

}  // namespace
