// tavsat-cli retire against the emulator: it stops while coupons wait to be
// sent, keeps the log, the coupons and a summary on a clean device, blocks
// only when told and confirmed, and picks up again after the device failed.
#include <ctime>
#include <filesystem>

#include "support/emulator_fixture.h"

namespace {

namespace fs = std::filesystem;

// The serial number the emulator reports; the names of the files retire writes begin with it.
constexpr char kSerial[] = "900004019";

class RetireTest : public EmulatorTest {
 protected:
  // The base class goes first because dir_ comes from it. The folder r is made up front, so a test
  // can ask whether it is still empty after a run that stopped early.
  void SetUp() override {
    EmulatorTest::SetUp();
    ArchiveInto(dir_ + "/cupons");
    plat::MakeDir("r");
  }
  // Makes one sale and returns the ninth field of the reply, the coupon's key with its CFe prefix,
  // or an empty string when the reply is shorter. The check is an EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  std::string Sell() {
    const std::vector<std::string> f =
        Fields(EnviarDadosVenda(NextSession(), kCode.c_str(), Sample("sale-buyer-cpf.xml").c_str()));
    EXPECT_EQ(f[1], "06000");
    return f.size() > 8 ? f[8] : "";
  }
  // Runs retire with the right code into r and returns the exit status with the output; further
  // options go at the end.
  std::pair<int, std::string> Retire(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"retire", "--code", kCode, "--out", "r"};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
  }
  // The last field of the status reply: "0" while the device is free, "2" once retire or its user
  // has blocked it. Each call uses up a session number.
  std::string State() { return Fields(ConsultarStatusOperacional(NextSession(), kCode.c_str())).back(); }
  // The local date as eight digits, the form used in the name of the saved log.
  static std::string Today() {
    const std::time_t now = std::time(nullptr);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", std::localtime(&now));
    return buf;
  }
};

TEST_F(RetireTest, CouponsWaitingToBeSentStopItUntilTheyAreSent) {
  Restart({"--pending", "3"});
  ActivateAndAssociate();
  // Five sales are made, but the emulator was started to hold back three, and three is the number
  // the tool must report.
  for (int i = 0; i < 5; ++i) Sell();
  // Not const, so that the second run can be tied into the same two variables.
  auto [status, out] = Retire();
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("coupons waiting to be sent: 3 (LISTA_INICIAL"), std::string::npos) << out;
  EXPECT_NE(out.find("TesteFimAFim"), std::string::npos) << out;
  // The run ends before the log step, with status 1, and leaves nothing in the folder.
  EXPECT_EQ(out.find("2. Device log"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_empty("r"));

  // The end-to-end test makes the emulator send what was waiting, which is why the tool's message
  // names it. The second run then finds none and goes through.
  ASSERT_EQ(Fields(TesteFimAFim(NextSession(), kCode.c_str(), Sample("sale-one-item.xml").c_str()))[1], "09000");
  std::tie(status, out) = Retire();
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("coupons waiting to be sent: none"), std::string::npos) << out;
}

TEST_F(RetireTest, ACleanDeviceLeavesItsLogItsCouponsAndASummary) {
  ActivateAndAssociate();
  Sell();
  // The second sale's key is kept because the cancellation must name the last sale. Two sales and
  // one cancellation make the three coupons expected below.
  const std::string key = Sell();
  ASSERT_EQ(Fields(CancelarUltimaVenda(NextSession(), kCode.c_str(), key.c_str(), CancellationOf(key).c_str()))[1],
            "07000");
  // The code from the environment, so that it stays out of the process list.
  scratch::SetEnv("TAVSAT_CODE", kCode.c_str());
  const auto [status, out] = RunCli({"retire", "--out", "r"});
  // Emptied again so that later runs in this process do not inherit the code.
  scratch::SetEnv("TAVSAT_CODE", "");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find(kCode), std::string::npos) << out;

  const std::string logName = std::string(kSerial) + "-logs-" + Today() + ".txt";
  const std::string log = ReadFile("r/" + logName);
  EXPECT_NE(log.find("|SAT|info|EnviarDadosVenda sessao"), std::string::npos) << log.substr(0, 300);
  // The device goes on logging after the copy was taken, so the copy has to be a prefix of the
  // present log and need not equal it.
  EXPECT_EQ(DeviceLog().rfind(log, 0), 0u);  // what the device had logged by then
  // A separate program computes the digest, so the tool's own SHA-256 is not checked against
  // itself. The first 64 characters of its output are the hex digest; the file name follows.
  const auto [summed, sum] = RunTool("/usr/bin/sha256sum", {"r/" + logName});
  ASSERT_EQ(summed, 0);
  EXPECT_NE(out.find(logName + ", " + std::to_string(log.size()) + " bytes, SHA-256 " + sum.substr(0, 64)),
            std::string::npos) << out;

  const std::string cfe = std::string("r/") + kSerial + "-cfe";
  const auto [checked, said] = RunCli({"archive", "check", cfe});
  EXPECT_EQ(checked, 0) << said;
  EXPECT_NE(said.find("3 coupons"), std::string::npos) << said;
  // The cancellation came last, so it is the last fiscal session, and its file in the archive
  // starts with canc-cprx-.
  EXPECT_NE(out.find("the last fiscal session, ADC"), std::string::npos) << out;
  EXPECT_NE(out.find(".xml, is in the archive (canc-cprx-"), std::string::npos) << out;

  const std::string summary = ReadFile(std::string("r/") + kSerial + "-retire.txt");
  for (const std::string& line : {std::string("1. Device status"), std::string("serial number ") + kSerial, logName,
                                  std::string(kSerial) + "-cfe: 3 coupon files written",
                                  std::string("Left to do on the tax office's portal")})
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
  EXPECT_EQ(State(), "0");  // never blocked unless asked
}

TEST_F(RetireTest, WithTheArchiveOffTheLastFiscalSessionIsKept) {
  // Turns off the archive that SetUp had set up. The device can then hand over only its last
  // fiscal session, so the run still ends with 0 but has to say which coupons may be missing.
  WriteEmulatorIni({{"TOLVAN_CFE.Enable", "0"}});
  ActivateAndAssociate();
  const std::string key = Sell();
  const auto [status, out] = Retire();
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("the library's archive: off in SAT.ini"), std::string::npos) << out;
  EXPECT_NE(out.find("may be missing: every coupon before the last fiscal session"), std::string::npos) << out;
  EXPECT_NE(out.find("was not in the archive: kept from the device's reply"), std::string::npos) << out;
  const std::string csv = ReadFile(std::string("r/") + kSerial + "-cfe/manifest.csv");
  // The key already starts with CFe. Cutting three characters gives the bare digits for the second
  // column, and the prefix is put back for the file name.
  EXPECT_NE(csv.find("CFe" + key.substr(3) + ".xml," + key.substr(3) + ",sale,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",ConsultarUltimaSessaoFiscal,"), std::string::npos) << csv;
}

TEST_F(RetireTest, AWrongCodeEndsAtTheFirstStepWithoutShowingIt) {
  ActivateAndAssociate();
  const auto [status, out] = RunCli({"retire", "--code", "wrong-code-123", "--out", "r"});
  // Status 2 marks a step that failed, as opposed to the 1 of a run that stopped because coupons
  // were waiting.
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("FAILED: the device answered 10001"), std::string::npos) << out;
  EXPECT_NE(out.find("the activation code is wrong. Give the device's own with --code CODE or TAVSAT_CODE"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("wrong-code-123"), std::string::npos) << out;
}

// The report's folder is made where it is missing, as an export's is; what
// is no folder is refused.
TEST_F(RetireTest, TheOutputFolderIsMadeWhereItIsMissing) {
  ActivateAndAssociate();
  const auto [status, out] = RunCli({"retire", "--code", kCode, "--out", "new/deeper"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(fs::exists("new/deeper/" + std::string(kSerial) + "-retire.txt")) << out;
  WriteFile("a-file", "x");
  // A plain file in the folder's place is turned down with 64, a status apart from the 1 and 2 of
  // a run that stops or fails.
  EXPECT_EQ(RunCli({"retire", "--code", kCode, "--out", "a-file"}).first, 64);
}

// An activation code given with --code is gone from the process's command
// line while the tool talks to the device.
TEST_F(RetireTest, TheCodeOnTheCommandLineIsHiddenWhileTheToolRuns) {
  ActivateAndAssociate();
  Restart({"--delay-reply", "400", "--report-commands"});
  // Each tool with the first command it sends: once the device has it, the
  // tool is talking to the device, and the reply takes 400 ms more.
  const std::vector<std::pair<std::vector<std::string>, const char*>> tools = {
      {{TAVSAT_CLI_PATH, "retire", "--code", kCode, "--out", "r"}, "ConsultarStatusOperacional"},
      {{TAVSAT_DOCTOR_PATH, "--code", kCode}, "ConsultarSAT"}};
  for (const auto& [argv, first] : tools) {
    tplat::Child child;
    ASSERT_TRUE(tplat::Spawn(argv, &child));
    ASSERT_TRUE(emu_->WaitForCommand(first)) << argv[0];
    const std::string proc = "/proc/" + std::to_string(child.pid);
    // Under qemu-user the command line shown is qemu's own copy, not the program's.
    if (fs::read_symlink(proc + "/exe").filename().string().find("qemu") != std::string::npos) {
      tplat::Stop(&child);
      GTEST_SKIP() << "run by qemu-user: its command line is qemu's";
    }
    const std::string cmdline = ReadFile(proc + "/cmdline");
    EXPECT_FALSE(cmdline.empty()) << argv[0];
    EXPECT_EQ(cmdline.find(kCode), std::string::npos) << argv[0];
    while (!tplat::ReadLine(child, 20000).empty()) {
    }
    tplat::Wait(&child);
  }
}

// The device blocks only with --block and a confirmation: on the terminal
// (the serial number typed) or --yes.
TEST_F(RetireTest, BlockingNeedsAConfirmation) {
  ActivateAndAssociate();
  // The single quotes keep the path whole when bash reads the command, also inside the double
  // quotes of the script cases.
  const std::string cli = "'" TAVSAT_CLI_PATH "' retire --code " + kCode + " --out r --block";
  struct Case { const char* what; std::string command; int status; const char* state; };
  // script runs the tool on a pseudo-terminal, so the piped answer arrives as if typed, and its -e
  // option passes on the tool's exit status. The case that really blocks the device stands last,
  // because the two before it expect state "0".
  const Case cases[] = {
      {"no terminal", cli + " < /dev/null", 1, "0"},
      {"a wrong answer", "echo 123 | script -qec \"" + cli + "\" /dev/null", 1, "0"},
      {"the serial number typed", std::string("echo ") + kSerial + " | script -qec \"" + cli + "\" /dev/null", 0, "2"},
  };
  for (const Case& c : cases) {
    if (c.command.find("script") != std::string::npos && !fs::exists("/usr/bin/script")) continue;
    const auto [status, out] = RunTool("/bin/bash", {"-c", c.command});
    EXPECT_EQ(status, c.status) << c.what << "\n" << out;
    EXPECT_EQ(State(), c.state) << c.what;
  }
  // The device is freed first, so that the state "2" below can only come from the run with --yes.
  ASSERT_EQ(Fields(DesbloquearSAT(NextSession(), kCode.c_str()))[1], "17000");
  const auto [status, out] = Retire({"--block", "--yes"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(State(), "2");  // the shop's own block
  EXPECT_NE(ReadFile(std::string("r/") + kSerial + "-retire.txt").find("blocked: it issues no coupon"), std::string::npos);
}

// The emulator stops while retire waits for the device's log: that step
// fails with the library's text; once the device is back, a rerun finishes.
TEST_F(RetireTest, ADeviceThatStopsMidwayFailsTheStepAndTheRerunFinishes) {
  // The 700 ms before each reply leave time to stop the emulator after the step's heading has been
  // read and before the log arrives.
  Restart({"--delay-reply", "700"});
  ActivateAndAssociate();
  Sell();
  tplat::Child retire;
  ASSERT_TRUE(tplat::Spawn({TAVSAT_CLI_PATH, "retire", "--code", kCode, "--out", "r"}, &retire));
  std::string out, line;
  while (!(line = tplat::ReadLine(retire, 20000)).empty()) {
    out += line + "\n";
    // The tool prints a step's heading before the device answers, so this line is the moment when
    // the request is under way.
    if (line == "2. Device log (ExtrairLogs)") tplat::Stop(&emu_->child(), true);
  }
  EXPECT_EQ(tplat::Wait(&retire), 2) << out;
  EXPECT_NE(out.find("   FAILED: SAT Erro["), std::string::npos) << out;
  // The summary belongs to a finished run; a failed step leaves none behind.
  EXPECT_FALSE(fs::exists(std::string("r/") + kSerial + "-retire.txt"));

  // The device is not activated again: its state outlasts the restart, and the rerun succeeds with
  // the same code.
  Restart();
  const auto [status, again] = Retire();
  EXPECT_EQ(status, 0) << again;
  EXPECT_TRUE(fs::exists(std::string("r/") + kSerial + "-retire.txt"));
}

}  // namespace
