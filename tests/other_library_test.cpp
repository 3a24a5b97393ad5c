// The tools on a SAT library other than the one they were linked to: a copy
// of this project's library under another name, and the tests' stand-in for
// another maker's (no VersaoDllTavSAT, Windows-1252 texts, Base64 in CR LF
// lines), each loaded with --library and driven against the emulator.
#include <algorithm>
#include <filesystem>
#include <map>

#include "lib/core/binary_kind.h"
#include "lib/core/text_encoding.h"
#include "lib/kept/archive_folder.h"
#include "support/hub_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kMaker = TAVSAT_TEST_LIBRARIES "/libsatmaker.so";
const std::string kPartial = TAVSAT_TEST_LIBRARIES "/libsatmaker-partial.so";

// The bytes of every file in a folder, by name.
std::map<std::string, std::string> FilesOf(const std::string& dir) {
  // Keyed by bare file name and sorted, so two folders compare equal whatever order the disk lists
  // them in. Files that are not .xml, such as an export's manifest.csv, are left out of the
  // comparison.
  std::map<std::string, std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".xml") out[e.path().filename().string()] = ReadFile(e.path().string());
  return out;
}

class OtherLibraryTest : public HubTest {
 protected:
  // The base runs first because the paths below are built on dir_. copy_file throws if the target
  // already exists, so the scratch folder has to be new for each test.
  void SetUp() override {
    HubTest::SetUp();
    fs::create_directories(dir_ + "/other");
    copy_ = dir_ + "/other/libsatcopy.so";
    fs::copy_file(fs::canonical(TAVSAT_LIB_PATH), copy_);
    scratch::SetEnv("TAVSAT_MAKER_TARGET", copy_.c_str());
  }
  // The variable belongs to the process and not to the fixture, so without this reset it would
  // reach the tests that run afterwards.
  void TearDown() override {
    scratch::SetEnv("TAVSAT_MAKER_TARGET", "");
    HubTest::TearDown();
  }
  // Sends the sample sale through the hub's form and returns the library's raw reply from the JSON
  // field retorno, or an empty string where the field is absent. The status is checked with EXPECT
  // because ASSERT only works in functions that return void.
  std::string SaleThroughHub() {
    const HttpReply r = Form("enviardadosvenda", {"numero_caixa=2", "dados_venda@" + std::string(TAVSAT_SAMPLES) +
                                                                          "/sale-buyer-cpf.xml"});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("retorno", "");
  }
  std::string copy_;
};

TEST(BinaryKindTest, HeadersTellTheSystemTheBitsAndTheProcessor) {
  // Smallest ELF header needed here: byte 4 is the class (1 for 32-bit, 2 for 64-bit), byte 5 says
  // little-endian, and bytes 18 and 19 hold the machine, low byte first. The magic is split in two
  // literals because the E of ELF would otherwise be read as a further digit of \x7F.
  auto elf = [](char cls, unsigned machine) {
    std::string h(64, '\0');
    h.replace(0, 4, "\x7F" "ELF");
    h[4] = cls, h[5] = 1;
    h[18] = static_cast<char>(machine & 0xFF), h[19] = static_cast<char>(machine >> 8);
    return h;
  };
  // The PE header's offset stands at 0x3C and is 0x80 here. The machine follows the four signature
  // bytes at 0x84; the optional header starts after the 20-byte file header, 0x80 + 4 + 20 = 0x98,
  // with its magic first. Machine 0x8664 is thus stored as 64 86.
  auto pe = [](unsigned machine, unsigned magic) {
    std::string h(512, '\0');
    h.replace(0, 2, "MZ");
    h[0x3C] = static_cast<char>(0x80);
    // The explicit length keeps the two NULs. Built without it, the string would end at "PE", and
    // replacing four bytes by two would shift everything behind.
    h.replace(0x80, 4, std::string("PE\0\0", 4));
    h[0x84] = static_cast<char>(machine & 0xFF), h[0x85] = static_cast<char>(machine >> 8);
    h[0x98] = static_cast<char>(magic & 0xFF), h[0x99] = static_cast<char>(magic >> 8);
    return h;
  };
  const BinaryKind linux64 = KindOfBinary(elf(2, 62));
  const BinaryKind win64 = KindOfBinary(pe(0x8664, 0x20B));
  const BinaryKind win32 = KindOfBinary(pe(0x14C, 0x10B));
  // described must match in full, why only in part. self is the kind of the running tool, held by
  // reference to the locals above, so one header can load under one tool and be refused under
  // another. The last rows are refused as no library: an MZ file that ends before 0x3C, a known
  // machine with an unknown magic, plain text, and nothing at all.
  struct Case {
    std::string head;
    std::string described;
    const BinaryKind& self;
    std::string why;  // empty: it loads
  } cases[] = {
      {elf(2, 62), "a 64-bit Linux library (x86-64)", linux64, ""},
      {elf(1, 40), "a 32-bit Linux library (ARM)", linux64,
       "this tavsat-cli is 64-bit (x86-64); use the 32-bit tavsat-cli (ARM)"},
      {elf(2, 183), "a 64-bit Linux library (ARM64)", linux64, "use the 64-bit tavsat-cli (ARM64)"},
      {pe(0x14C, 0x10B), "a 32-bit Windows library (x86)", win64,
       "this tavsat-cli is 64-bit (x86-64); use the 32-bit tavsat-cli.exe (x86)"},
      {pe(0x8664, 0x20B), "a 64-bit Windows library (x86-64)", win32,
       "this tavsat-cli is 32-bit (x86); use the 64-bit tavsat-cli.exe (x86-64)"},
      {pe(0x14C, 0x10B), "a 32-bit Windows library (x86)", win32, ""},
      {pe(0x14C, 0x10B), "a 32-bit Windows library (x86)", linux64,
       "this tavsat-cli runs on Linux and loads Linux libraries; use the Windows tavsat-cli"},
      {elf(2, 62), "a 64-bit Linux library (x86-64)", win64, "runs on Windows and loads Windows libraries"},
      {pe(0xAA64, 0x20B), "a 64-bit Windows library (ARM64)", win64, "use the 64-bit tavsat-cli.exe (ARM64)"},
      {"MZ" + std::string(10, '\0'), "no library (neither a Linux nor a Windows binary)", linux64, "no library"},
      {pe(0x14C, 0x999), "no library (neither a Linux nor a Windows binary)", linux64, "no library"},
      {"[SAT]\nkey=value\n", "no library (neither a Linux nor a Windows binary)", linux64, "no library"},
      {"", "no library (neither a Linux nor a Windows binary)", linux64, "no library"},
  };
  for (const Case& c : cases) {
    const BinaryKind kind = KindOfBinary(c.head);
    EXPECT_EQ(DescribeLibrary(kind), c.described) << c.described;
    const std::string why = WhyNotLoadable(kind, c.self, "tavsat-cli");
    if (c.why.empty()) EXPECT_EQ(why, "") << c.described;
    else EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(TextEncodingTest, Windows1252RepliesAreReadAsUtf8) {
  // The same text in both encodings: the c with cedilla is C3 A7 in UTF-8 and E7 in Windows-1252,
  // the euro sign E2 82 AC and 80. Literals are split before the letter a, which would otherwise
  // continue the hex escape.
  const std::string utf8 = "SAT em opera\xC3\xA7\xC3\xA3o. \xE2\x82\xAC \xE2\x80\x9C" "a\xE2\x80\x9D";
  const std::string cp1252 = "SAT em opera\xE7\xE3o. \x80 \x93" "a\x94";
  EXPECT_EQ(Cp1252FromUtf8(utf8), cp1252);
  EXPECT_EQ(Utf8FromCp1252(cp1252), utf8);
  // ReplyAsUtf8 is not told the encoding. It can tell from the bytes: E7 must be followed by a
  // continuation byte in UTF-8, and E3 is none, so this text has to be Windows-1252. The next
  // check guards against converting twice, which would turn each accented letter into two.
  EXPECT_EQ(ReplyAsUtf8(cp1252), utf8);
  EXPECT_EQ(ReplyAsUtf8(utf8), utf8);  // already UTF-8: as it is
  EXPECT_EQ(Utf8FromCp1252("\x81"), "\xEF\xBF\xBD");  // unassigned in Windows-1252
  EXPECT_EQ(Cp1252FromUtf8("\xE4\xB8\xAD"), "?");     // no such letter in Windows-1252
}

TEST(HubArchiveTest, RepliesAreNamedAsTheLibraryNamesThem) {
  std::tm at{};
  // Day, hour, minute and second run together as 05143059. The session follows, padded to at least
  // two digits: 7 becomes 07, while 123456 stays whole. A function whose replies are not archived
  // gets an empty name.
  at.tm_mday = 5, at.tm_hour = 14, at.tm_min = 30, at.tm_sec = 59;
  EXPECT_EQ(ArchiveFileName("EnviarDadosVenda", 123456, at), "venda-cprx-05143059-123456-1.sat");
  EXPECT_EQ(ArchiveFileName("CancelarUltimaVenda", 7, at), "canc-cprx-05143059-07-1.sat");
  EXPECT_EQ(ArchiveFileName("ConsultarSAT", 7, at), "");
}

// Each comes back as one line on standard error, with nothing on standard
// output and nothing written in the till's folder.
TEST_F(OtherLibraryTest, WhatIsNoUsableLibraryIsRefusedWithOneLineAndNothingWritten) {
  WriteFile(dir_ + "/SAT.ini.txt", "[SAT]\n");
  fs::create_directories(dir_ + "/folder");
  // A 32-bit x86 Windows header made by hand: the signature and machine 0x014C go in together as
  // six bytes at 0x80, and the magic 0x010B stands at 0x98.
  std::string pe(512, '\0');
  pe.replace(0, 2, "MZ");
  pe[0x3C] = static_cast<char>(0x80);
  pe.replace(0x80, 6, std::string("PE\0\0\x4C\x01", 6));
  pe[0x98] = 0x0B, pe[0x99] = 0x01;
  WriteFile(dir_ + "/TAVSAT32.dll", pe);
  struct Case {
    std::string path;
    std::string said;
  } cases[] = {
      {dir_ + "/SAT.ini.txt", "is no library (neither a Linux nor a Windows binary)"},
      {dir_ + "/missing.so", "missing.so: no such file"},
      {dir_ + "/folder", "is no library: not a file"},
      {TAVSAT_TEST_LIBRARIES "/libnosat.so", "exports none of the SAT functions"},
      {TAVSAT_TEST_LIBRARIES "/libcrashing.so", " while loading"},
      {dir_ + "/TAVSAT32.dll", "is a 32-bit Windows library (x86): this tavsat-"},
  };
  // Removed from the working folder first, so that finding none after the loop shows that no
  // refused run wrote one.
  fs::remove("SAT.ini");
  for (const Case& c : cases) {
    // Even the library that crashes while loading has to end in an ordinary exit status of 2 with
    // a message, not in the death of the tool. The single newline counted below covers the whole
    // captured output.
    const auto [status, out] = RunToolWithErrors(TAVSAT_CLI_PATH, {"--library", c.path, "ConsultarSAT", "-"});
    EXPECT_EQ(status, 2) << c.path;
    EXPECT_NE(out.find("tavsat-cli: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // The hub is given a state folder that does not exist yet; the check after the loop wants it
    // still absent, so the library must be refused before the folder is made.
    const auto [hubStatus, hubOut] = RunToolWithErrors(TAVSAT_HUB_PATH, {"--library", c.path, "--state", dir_ + "/hub"});
    EXPECT_EQ(hubStatus, 1) << hubOut;
    EXPECT_NE(hubOut.find(c.said), std::string::npos) << hubOut;
    const auto [doctorStatus, report] = RunTool(TAVSAT_DOCTOR_PATH, {"--library", c.path});
    EXPECT_EQ(doctorStatus, 1) << report;
    EXPECT_NE(report.find("FAIL  SAT library: "), std::string::npos) << report;
    EXPECT_NE(report.find(c.said), std::string::npos) << report;
  }
  EXPECT_FALSE(fs::exists("SAT.ini"));
  EXPECT_FALSE(fs::exists(dir_ + "/hub"));
  // The library itself is good here, which leaves the unknown calling convention as the only
  // reason to refuse.
  const auto [status, out] = RunToolWithErrors(TAVSAT_CLI_PATH, {"--library", copy_, "--convention", "pascal", "ConsultarSAT", "-"});
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("--convention takes stdcall or cdecl, not pascal"), std::string::npos) << out;
}

// The stand-in keeps no archive and names itself nowhere: a sale and its
// cancellation through the hub are kept by the hub, and what that archive
// exports is, byte for byte, what the copy's own archive exports.
TEST_F(OtherLibraryTest, AnotherMakersLibraryServesTheWholeRoad) {
  // This sets the archive of the project's own library, which fills beside the hub's under
  // dir_/hub/cupons. The two are exported and compared further down.
  ArchiveInto(dir_ + "/cupons");
  ActivateAndAssociate();
  StartHub({"--library", kMaker});
  const std::string sale = SaleThroughHub();
  // A reply opens with a six-digit session and a bar, so the result code is the five characters
  // from position 7: in "000001|10000|ok||" that is 10000. ASSERT, because the steps below need
  // the key of a sale that went through.
  ASSERT_EQ(sale.substr(7, 5), "06000") << sale;
  EXPECT_NE(sale.find("Emitido com sucesso + conte\xC3\xBA" "do notas."), std::string::npos) << sale;  // read as UTF-8
  EXPECT_NE(sale.find("\r\n"), std::string::npos) << "the stand-in breaks its Base64 into lines";
  // Field 8, counted from zero, is the coupon's key; the cancellation has to name the same one.
  const std::string key = Fields(sale)[8];
  const HttpReply cancel =
      Form("cancelarultimavenda", {"numero_caixa=2", "chave_cfe=" + key, "dados_cancelamento=" + CancellationOf(key)});
  ASSERT_EQ(cancel.json().value("retorno", "").substr(7, 5), "07000") << cancel.body;
  const HttpReply page = Request("GET", "/", {});
  EXPECT_NE(page.body.find("calling " + kMaker + "; the coupons kept in " + dir_ + "/hub/cupons"), std::string::npos)
      << page.body.substr(0, 1500);
  EXPECT_NE(page.body.find("exports 16 of the 16 functions"), std::string::npos) << page.body.substr(0, 3000);
  StopHub();

  ASSERT_EQ(RunCli({"archive", "export", "hub-export", "--from", dir_ + "/hub/cupons"}).first, 0);
  ASSERT_EQ(RunCli({"archive", "export", "library-export", "--from", dir_ + "/cupons"}).first, 0);
  const auto hubFiles = FilesOf("hub-export"), libraryFiles = FilesOf("library-export");
  // One sale and one cancellation. The count matters as well, since two empty exports would also
  // compare equal.
  EXPECT_EQ(hubFiles.size(), 2u);
  EXPECT_TRUE(hubFiles == libraryFiles) << "the hub's archive exports other documents than the library's";
  EXPECT_EQ(RunCli({"archive", "check", "hub-export"}).first, 0);

  // retire reads the hub's archive and the last fiscal session; the library's is none of its own.
  plat::MakeDir("r");
  const auto [retired, out] =
      RunCli({"retire", "--library", kMaker, "--code", kCode, "--out", "r", "--from", dir_ + "/hub/cupons"});
  EXPECT_EQ(retired, 0) << out;
  for (const std::string& line : {"the library's archive: none (" + kMaker + " is another maker's library)",
                                  "the archive of --from: " + dir_ + "/hub/cupons",
                                  std::string("900004019-cfe: 2 coupon files written")})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_NE(ReadFile("r/900004019-retire.txt").find("the archive of --from"), std::string::npos);
  // The coupons retire writes from the hub's archive must be the same documents as the export's,
  // so both ways out of the archive agree.
  EXPECT_TRUE(FilesOf("r/900004019-cfe") == hubFiles);

  const auto [healthy, report] = RunTool(TAVSAT_DOCTOR_PATH, {"--library", kMaker, "--code", kCode});
  EXPECT_EQ(healthy, 0) << report;
  // The number of bits is left out of the expected text, so the check holds for 32-bit and 64-bit
  // builds alike.
  for (const char* line : {"PASS  SAT library: ", "-bit Linux library (", "exports 16 of the 16 functions",
                           "PASS  ConsultarSAT: the device answered", "PASS  coupons waiting: none"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_EQ(report.find("SAT.ini"), std::string::npos) << "another maker's library has no SAT.ini of ours\n" << report;

  const auto [refused, said] = RunToolWithErrors(TAVSAT_CLI_PATH, {"--library", kMaker, "VersaoDllTavSAT"});
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(said, "tavsat-cli: the library " + kMaker + " exports no VersaoDllTavSAT: this call is refused\n");
}

// Without the option, TAVSAT_LIBRARY names it; a copy of this project's
// library is known for one, with its archive and its SAT.ini checked.
TEST_F(OtherLibraryTest, ACopyOfThisLibraryKeepsItsOwnArchiveAndChecks) {
  ArchiveInto(dir_ + "/cupons");
  ActivateAndAssociate();
  scratch::SetEnv("TAVSAT_LIBRARY", copy_.c_str());
  const auto [sold, sale] = RunCli({"EnviarDadosVenda", "-", kCode, "@" + std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml"});
  plat::MakeDir("r");
  const auto [retired, out] = RunCli({"retire", "--code", kCode, "--out", "r"});
  const auto [healthy, report] = RunTool(TAVSAT_DOCTOR_PATH, {});
  // Reset before the checks, so that nothing thrown by one of them can leave the variable set for
  // later tests.
  scratch::SetEnv("TAVSAT_LIBRARY", "");
  EXPECT_EQ(sold, 0) << sale;
  EXPECT_EQ(Fields(sale)[1], "06000");
  EXPECT_EQ(retired, 0) << out;
  // No --from was given: retire finds the archive through the library itself, and so has no
  // coupons to report as possibly missing.
  EXPECT_NE(out.find("the library's archive: " + dir_ + "/cupons"), std::string::npos) << out;
  EXPECT_EQ(out.find("may be missing"), std::string::npos) << out;
  EXPECT_NE(report.find("PASS  SAT library: " + copy_), std::string::npos) << report;
  EXPECT_NE(report.find("PASS  SAT.ini"), std::string::npos) << report;
}

// A library without some of the sixteen: said at load, and only those
// calls are refused.
TEST_F(OtherLibraryTest, MissingFunctionsAreNamedAtLoadAndRefusedAlone) {
  ActivateAndAssociate();
  // The gaps are only a warning here: the call asked for is present, so the tool still exits with
  // 0 and prints the device's 08000.
  const auto [status, out] = RunToolWithErrors(TAVSAT_CLI_PATH, {"--library", kPartial, "ConsultarSAT", "-"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("tavsat-cli: " + kPartial + " lacks AtualizarSoftwareSAT, TrocarCodigoDeAtivacao: the calls of "
                     "those are refused\n"), std::string::npos) << out;
  EXPECT_NE(out.find("|08000|"), std::string::npos) << out;

  StartHub({"--library", kPartial, "--allow-admin"});
  // The 501 has to come from the absent export, which the body names; the same hub goes on serving
  // consultarsat.
  const HttpReply refused = Form("atualizarsoftwaresat", {"numero_caixa=1"});
  EXPECT_EQ(refused.status, 501) << refused.body;
  EXPECT_NE(refused.body.find("exports no AtualizarSoftwareSAT"), std::string::npos) << refused.body;
  EXPECT_EQ(Form("consultarsat", {"numero_caixa=1"}).status, 200);

  const auto [doctor, report] = RunTool(TAVSAT_DOCTOR_PATH, {"--library", kPartial});
  // The doctor is stricter than the command line: 16 less the 2 absent functions gives 14, and
  // that alone fails the report.
  EXPECT_EQ(doctor, 1) << report;
  EXPECT_NE(report.find("exports 14 of the 16 functions"), std::string::npos) << report;
  EXPECT_NE(report.find("missing: TrocarCodigoDeAtivacao"), std::string::npos) << report;
}

// The field's other replies through the stand-in: the 27-field status, the
// Cfe prefix, Windows-1252 from the device itself.
TEST_F(OtherLibraryTest, RetireReadsTheRepliesOfOtherDevices) {
  Restart({"--encoding", "cp1252", "--crlf-base64", "--quirks", "cfe-prefix,no-lista-final,no-cancel-detail"});
  ActivateAndAssociate();
  StartHub({"--library", kMaker});
  const std::string sale = SaleThroughHub();
  ASSERT_EQ(sale.substr(7, 5), "06000") << sale;
  EXPECT_NE(sale.find("|Cfe35"), std::string::npos) << sale;
  EXPECT_NE(Request("GET", "/", {}).body.find("<td id=\"serial\">900004019</td>"), std::string::npos);
  StopHub();
  plat::MakeDir("r");
  const auto [retired, out] =
      RunCli({"retire", "--library", kMaker, "--code", kCode, "--out", "r", "--from", dir_ + "/hub/cupons"});
  EXPECT_EQ(retired, 0) << out;
  EXPECT_NE(out.find("coupons waiting to be sent: none"), std::string::npos) << out;
  EXPECT_NE(out.find("900004019-cfe: 1 coupon file written"), std::string::npos) << out;
  // The device wrote the prefix as Cfe, but the file carries the usual CFe: substr(3) drops the
  // device's three letters, so a key Cfe35... is looked for as CFe35....xml.
  EXPECT_TRUE(fs::exists("r/900004019-cfe/CFe" + Fields(sale)[8].substr(3) + ".xml")) << out;
}

// The archive's disk gone: the till still gets its reply, and the page says
// what was not kept.
TEST_F(OtherLibraryTest, AReplyTheHubCannotKeepStillReachesTheTill) {
  ActivateAndAssociate();
  StartHub({"--library", kMaker, "--archive", dir_ + "/kept"});
  // The hub must already be running, so that it starts with a working archive and loses it later.
  // A plain file then takes the folder's name, which keeps the folder from simply being made
  // again.
  fs::remove_all(dir_ + "/kept");
  WriteFile(dir_ + "/kept", "no longer a folder");
  const std::string sale = SaleThroughHub();
  EXPECT_EQ(sale.substr(7, 5), "06000") << sale;
  const HttpReply page = Request("GET", "/", {});
  // The page names the session of the very sale whose reply was lost to the archive, so the coupon
  // can be traced.
  EXPECT_NE(page.body.find("id=\"archive-failed\">A reply was not archived: session " + std::to_string(SessionOf(sale))),
            std::string::npos)
      << page.body.substr(0, 2000);
}

}  // namespace
