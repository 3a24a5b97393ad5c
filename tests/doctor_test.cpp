// tavsat-doctor's checks on fake tills: each check passes on a sound till
// and fails (or does not apply) where a till goes wrong in the field.
#include <nlohmann/json.hpp>

#include <ctime>

#include "api/tavsat_api.h"
#include "doctor/doctor.h"
#include "platform/posix/linux_ports.h"
#include "tools/platform/posix/system_probes.h"
#include "support/emulator_fixture.h"
#include "support/fake_sysfs.h"
#include "support/test_env.h"

namespace {

// The checks take their system folders from env_, so a test shapes a till by writing below these
// three roots, by editing SAT.ini and by starting an emulator. SetUp leaves a till with no USB
// port, no processes and the default SAT.ini.
class DoctorTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    env_.sysfsRoot = dir_ + "/sys";
    env_.procRoot = dir_ + "/proc";
    env_.udevDataRoot = dir_ + "/udev";
    for (const std::string& d : {env_.procRoot, env_.udevDataRoot}) plat::MakeDir(d.c_str());
    MakeSysfsTree(env_.sysfsRoot);
    WriteIni({});
  }
  void AddUsbPort(const std::string& kernel, const std::string& product) {
    ::AddUsbPort(env_.sysfsRoot, kernel, "Tanca", product);
  }
  // Adds a process the way /proc shows it: a folder named by the pid, with the program name and a
  // newline in comm.
  void RunningProcess(const std::string& pid, const std::string& comm) {
    plat::MakeDir((env_.procRoot + "/" + pid).c_str());
    WriteFile(env_.procRoot + "/" + pid + "/comm", comm + "\n");
  }
  // Looks at the till anew on each call. A test that changes SAT.ini or the ports must call it
  // again, since a view taken earlier describes the till as it was.
  TillView Till() { return LookAtTill(env_); }
  DoctorEnv env_;
};

// Puts the summary and the details into one text, one per line, so a test can search for a phrase
// without depending on which of them holds it. It also serves as the message when an expectation
// fails.
std::string Joined(const Finding& f) {
  std::string out = f.summary;
  for (const std::string& d : f.details) out += "\n" + d;
  return out;
}

// The same till is checked twice: first with a USB serial adapter that carries no SAT marker, then
// with a SAT added beside it. The first result must explain why the port was passed over and give
// advice.
TEST_F(DoctorTest, SerialPortsNameTheSatAndWhyTheOthersAreNot) {
  AddUsbPort("ttyUSB0", "FT232R");
  Finding f = CheckPorts(env_, Till());
  EXPECT_EQ(f.verdict, Verdict::kFail) << Joined(f);
  EXPECT_NE(Joined(f).find("COM201 /dev/ttyUSB0 \"Tanca FT232R (COM201)\": not a SAT"), std::string::npos) << Joined(f);
  EXPECT_FALSE(f.advice.empty());

  AddUsbPort("ttyACM0", "TAVSAT K19");
  f = CheckPorts(env_, Till());
  EXPECT_EQ(f.verdict, Verdict::kPass) << Joined(f);
  EXPECT_NE(Joined(f).find("COM101 /dev/ttyACM0 \"Tanca TAVSAT K19 (COM101)\": the SAT port"), std::string::npos);
}

TEST_F(DoctorTest, TillOnTheEmulatorNeedsNoUsbPort) {
  WriteEmulatorIni();
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  const TillView till = Till();
  // With the emulator switched on in SAT.ini no USB port is expected, so the check does not apply,
  // where the same empty port list would otherwise be a failure.
  EXPECT_EQ(CheckPorts(env_, till).verdict, Verdict::kNotApplicable);
  const std::vector<Finding> all = RunChecks(env_);
  std::string report = ReportText(all);
  // The exit status is 0 although the port check does not apply here: only failures count against
  // the till.
  EXPECT_EQ(ExitStatus(all), 0) << report;
  EXPECT_NE(report.find("PASS  ConsultarSAT: the device answered in"), std::string::npos) << report;
  const nlohmann::json json = nlohmann::json::parse(ReportJson(all));
  EXPECT_TRUE(json["passed"].get<bool>());
  EXPECT_EQ(json["checks"].size(), all.size());
  // ConsultarSAT is the last of the nine checks made without an activation code, hence index 8. A
  // check added before it moves this index and the counts in the next test.
  EXPECT_EQ(json["checks"][8]["check"], "ConsultarSAT");
}

// A local time as the emulator's options take it, days from now.
std::string LocalTimeInDays(int days, const char* format) {
  // Days may be negative for a time in the past: -3 gives a moment 259200 seconds ago, which the
  // emulator then gets as an expired certificate's date.
  const std::time_t at = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  char buf[32];
  std::strftime(buf, sizeof buf, format, std::localtime(&at));
  return buf;
}

// With the activation code the doctor asks the device's status: each of its
// checks fails alone, with its cause, on a device that shows that fault.
TEST_F(DoctorTest, DeviceStatusChecksNameTheirCause) {
  WriteEmulatorIni();
  // check names the one finding that must fail and says a phrase it must contain; both are null
  // for the sound device, where all four status checks must pass.
  struct Case { const char* fault; std::vector<std::string> options; int sales; const char* check; const char* says; };
  // Each value lies clearly beyond its limit: 30 days left against 60, 11 days without contact
  // against 10. The clock offsets are in seconds, so -5400 is reported as 90 minutes behind. The
  // coupon row makes three sales, of which the emulator holds two back.
  const Case cases[] = {
      {"a sound device", {}, 1, nullptr, nullptr},
      {"two coupons waiting", {"--pending", "2"}, 3, "coupons waiting", "2 coupons wait to be sent"},
      {"the certificate expiring", {"--cert-expiry", LocalTimeInDays(30, "%Y%m%d")}, 0, "certificate", "(fewer than 60)"},
      {"the certificate expired", {"--cert-expiry", LocalTimeInDays(-3, "%Y%m%d")}, 0, "certificate", "expired on"},
      {"the clock two hours ahead", {"--clock-offset", "7200"}, 0, "device clock", "minutes ahead of the till's clock"},
      {"the clock behind", {"--clock-offset", "-5400"}, 0, "device clock", "90 minutes behind"},
      {"no contact for 11 days", {"--last-contact", LocalTimeInDays(-11, "%Y-%m-%d %H:%M:%S")}, 0, "last contact",
       "11 days ago (more than 10)"},
  };
  // In the order RunChecks reports them, after the nine general checks: the finding at index 9 is
  // the first of these.
  const std::vector<std::string> statusChecks = {"coupons waiting", "certificate", "device clock", "last contact"};
  // Counts on through all rows and the calls after the loop, so no two of the calls made here
  // share a session number.
  int session = 1;
  for (const Case& c : cases) {
    // A new emulator for each row, stopped at the end of the loop body, so activation, sales and
    // faults do not carry over to the next one.
    Emulator emu(c.options);
    ASSERT_TRUE(emu.ready()) << c.fault;
    // The device has to be activated and the signature associated before it takes a sale. Each
    // step is asserted by its return code, the second field of the reply, so a failed preparation
    // is not mistaken for a doctor's finding.
    ASSERT_EQ(Fields(AtivarSAT(session++, 1, kCode.c_str(), "08723218000186", 35))[1], "04000");
    ASSERT_EQ(Fields(AssociarAssinatura(session++, kCode.c_str(), kCnpjs.c_str(), kSign.c_str()))[1], "13000");
    for (int i = 0; i < c.sales; ++i)
      ASSERT_EQ(Fields(EnviarDadosVenda(session++, kCode.c_str(), Sample("sale-one-item.xml").c_str()))[1], "06000");
    const std::vector<Finding> all = RunChecks(env_, kCode);
    // Nine general checks and four of the device's status. This must stop the test when it fails,
    // because the loop below uses i - 9 as an index into statusChecks.
    ASSERT_EQ(all.size(), 13u) << c.fault << "\n" << ReportText(all);
    for (size_t i = 9; i < all.size(); ++i) {
      const Finding& f = all[i];
      EXPECT_EQ(f.check, statusChecks[i - 9]);
      // The null test comes first, because comparing a std::string with a null pointer is
      // undefined. The three checks the row does not name must still pass, which shows that one
      // fault does not spill over into another check.
      const bool faulty = c.check != nullptr && f.check == c.check;
      EXPECT_EQ(f.verdict, faulty ? Verdict::kFail : Verdict::kPass) << c.fault << ": " << Joined(f);
      if (!faulty) continue;
      EXPECT_NE(Joined(f).find(c.says), std::string::npos) << c.fault << ": " << Joined(f);
      EXPECT_FALSE(f.advice.empty()) << c.fault;
    }
  }
  // Without the code the device's status is not asked; with a wrong one it fails.
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  EXPECT_EQ(RunChecks(env_).size(), 9u);
  // The device is activated with the right code first, so that the refusal below comes from the
  // code and not from a device without one.
  ASSERT_EQ(Fields(AtivarSAT(session++, 1, kCode.c_str(), "08723218000186", 35))[1], "04000");
  const std::vector<Finding> wrong = RunChecks(env_, "not-the-code");
  // A refused status query gives a single failed finding in place of the four status checks: 9 +
  // 1. Its summary carries the device's return code.
  ASSERT_EQ(wrong.size(), 10u);
  EXPECT_EQ(wrong.back().verdict, Verdict::kFail);
  EXPECT_NE(wrong.back().summary.find("10001"), std::string::npos) << wrong.back().summary;
}

TEST_F(DoctorTest, IniWithAMisspeltKeyOrAnUnknownSectionFails) {
  // A sound SAT.ini lists its keys only when asked to.
  EXPECT_EQ(CheckIni().verdict, Verdict::kPass);
  EXPECT_TRUE(CheckIni().details.empty()) << Joined(CheckIni());
  EXPECT_NE(Joined(CheckIni(true)).find("[LOG] LogFilePath = \"Log\""), std::string::npos);
  // One edit makes two findings: LogMod is an unknown key, and LogMode is now missing, so its
  // default applies. The misspelt section is appended at the end of the file.
  WriteFile("SAT.ini", Replaced(ReadFile("SAT.ini"), "LogMode=1", "LogMod=3") + "[SAT_EMULATR]\nEnable=1\n");
  const Finding f = CheckIni();
  EXPECT_EQ(f.verdict, Verdict::kFail);
  const std::string text = Joined(f);
  EXPECT_NE(text.find("unknown key LogMod in [LOG]"), std::string::npos) << text;
  EXPECT_NE(text.find("did you mean LogMode?"), std::string::npos) << text;
  EXPECT_NE(text.find("unknown section [SAT_EMULATR]"), std::string::npos) << text;
  EXPECT_NE(text.find("did you mean SAT_EMULATOR?"), std::string::npos) << text;
  EXPECT_NE(text.find("[LOG] LogMode = (missing: the built-in default applies)"), std::string::npos) << text;
  // A failing check lists the keys and their values without being asked, unlike the sound file
  // above.
  EXPECT_NE(text.find("[LOG] LogFilePath = \"Log\" (the default"), std::string::npos) << text;
  plat::RemoveFile("SAT.ini");
  EXPECT_EQ(CheckIni().verdict, Verdict::kFail);
  EXPECT_EQ(CheckConsultarSat(Till()).summary, "not tried: without SAT.ini the call would write one from the template");
  // The doctor must leave the till as it found it: after the checks there is still no SAT.ini.
  plat::FileStatus st{};
  EXPECT_FALSE(plat::Stat("SAT.ini", &st));
}

TEST_F(DoctorTest, EmulatorPortMustExistWhenTheSwitchIsOn) {
  EXPECT_EQ(CheckEmulator(env_, Till()).verdict, Verdict::kNotApplicable);  // switched off
  WriteEmulatorIni();
  // SAT.ini names COM7, but no emulator has published it yet, so this check and the ConsultarSAT
  // call both fail.
  Finding f = CheckEmulator(env_, Till());
  EXPECT_EQ(f.verdict, Verdict::kFail);
  EXPECT_NE(f.summary.find("SerialPortWindows=COM7"), std::string::npos) << f.summary;
  EXPECT_EQ(CheckConsultarSat(Till()).verdict, Verdict::kFail);
  // It names where it looked, and an emulator that publishes its port elsewhere.
  std::string text = Joined(f);
  EXPECT_NE(text.find("port folder: " + plat::PortsDir() + " (from TAVSAT_PORTS_DIR)"), std::string::npos) << text;
  EXPECT_NE(text.find("COM names there: none"), std::string::npos) << text;
  RunningProcess("4242", "tavsat-emu");
  // The arguments are separated by NUL bytes, so the length is given; without it the string would
  // end at the first one. 11 + 6 + 1 = 18 bytes reach up to the 7. The literal is split before the
  // 7 because \07 would be read as one octal escape. The report shows the NULs as spaces.
  WriteFile(env_.procRoot + "/4242/cmdline", std::string("tavsat-emu\0--com\0" "7\0", 18));
  WriteFile(env_.procRoot + "/4242/environ", std::string("HOME=/root\0TAVSAT_PORTS_DIR=/elsewhere\0", 40));
  f = CheckEmulator(env_, Till());
  text = Joined(f);
  EXPECT_NE(text.find("running emulator: process 4242 (tavsat-emu --com 7), port folder /elsewhere"), std::string::npos)
      << text;
  // The advice repeats the folder read from the process's environment, so that the till can be set
  // to the same one.
  EXPECT_NE(f.advice.find("TAVSAT_PORTS_DIR=/elsewhere"), std::string::npos) << f.advice;
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  EXPECT_EQ(CheckEmulator(env_, Till()).verdict, Verdict::kPass);
  // COM99 does not exist, yet the check passes: when SerialPortLinux names a device, it decides
  // and the COM name is not needed.
  WriteEmulatorIni({{"SAT_EMULATOR.SerialPortLinux", emu.device()}, {"SAT_EMULATOR.SerialPortWindows", "COM99"}});
  f = CheckEmulator(env_, Till());
  EXPECT_EQ(f.verdict, Verdict::kPass);
  EXPECT_EQ(f.summary, "SerialPortLinux=" + emu.device() + " is a device: the calls go there");
}

TEST_F(DoctorTest, PortFolderMustBePrivateAndTheLockFree) {
  EXPECT_EQ(CheckPortFolderAndLock().verdict, Verdict::kPass);
  // The test holds the lock itself through its own handle, which the check sees as a call of
  // another program. A wait of 0 returns at once, and the result 0 means the lock was taken.
  const plat::LockHandle held = plat::LockOpen(kLockName);
  ASSERT_NE(held, plat::kNoLock);
  ASSERT_EQ(plat::LockWait(held, 0), 0);
  Finding f = CheckPortFolderAndLock();
  EXPECT_EQ(f.verdict, Verdict::kFail);
  EXPECT_EQ(f.summary, "the device lock is held by a call of another program");
  // The lock is given back before the folder's mode is changed, so the second failure can only
  // come from the folder.
  plat::LockRelease(held);
  plat::LockClose(held);
  // Opens the folder to every user of the machine, who could then replace the port links in it.
  ASSERT_EQ(RunTool("/bin/chmod", {"0777", ports_}).first, 0);
  f = CheckPortFolderAndLock();
  EXPECT_EQ(f.verdict, Verdict::kFail);
  EXPECT_NE(f.summary.find(ports_), std::string::npos) << f.summary;
}

TEST_F(DoctorTest, SatPortMustBeThereToBeOpened) {
  EXPECT_EQ(CheckDeviceAccess(Till()).verdict, Verdict::kNotApplicable);
  AddUsbPort("ttyACM0", "TAVSAT K19");
  ASSERT_FALSE(plat::PortsDir().empty());  // made as the library makes it
  // A dangling link stands for a SAT that was pulled out: the name COM101 is in the port folder,
  // but its target is gone. The check must follow the link and not stop at finding the name.
  ASSERT_TRUE(tplat::PublishLink(ports_, "COM101", dir_ + "/unplugged"));
  Finding f = CheckDeviceAccess(Till());
  EXPECT_EQ(f.verdict, Verdict::kFail);
  EXPECT_EQ(f.summary, ports_ + "/COM101 does not exist");
  Emulator device({}, 101);  // the port folder's COM101 is now a live pty
  ASSERT_TRUE(device.ready());
  f = CheckDeviceAccess(Till());
  EXPECT_EQ(f.verdict, Verdict::kPass) << Joined(f);
}

// The check goes through three states: ModemManager absent, running with no word about the SAT,
// and running with the device marked to be ignored. Process 1 has another name and must not be
// taken for it.
TEST_F(DoctorTest, ModemManagerMustBeToldToLeaveTheSatAlone) {
  AddUsbPort("ttyACM0", "TAVSAT K19");
  Emulator device({}, 101);
  ASSERT_TRUE(device.ready());
  RunningProcess("1", "systemd");
  EXPECT_EQ(CheckModemManager(env_, Till()).summary, "not running");
  RunningProcess("812", "ModemManager");
  Finding f = CheckModemManager(env_, Till());
  EXPECT_EQ(f.verdict, Verdict::kFail) << f.summary;
  // The emulator's pty stands behind COM101, so the record has to carry that node's numbers. udev
  // names the records of character devices c, major, colon, minor: for instance c136:4 for major
  // 136 and minor 4.
  const tplat::NodeInfo node = tplat::InspectNode(device.device());
  WriteFile(env_.udevDataRoot + "/c" + std::to_string(node.major) + ":" + std::to_string(node.minor),
            "E:ID_MM_DEVICE_IGNORE=1\nG:dialout\n");
  f = CheckModemManager(env_, Till());
  EXPECT_EQ(f.verdict, Verdict::kPass) << f.summary;
}

TEST_F(DoctorTest, LogAndArchiveFoldersMustBeWritableFolders) {
  EXPECT_EQ(CheckFolders(Till()).verdict, Verdict::kPass);  // Log is made on demand
  struct Case { IniEdits ini; const char* problem; };
  WriteFile("a-file", "x\n");
  // A log path that exists but is a file fails, and so does a missing archive folder once the
  // archive is enabled. Unlike the log folder, the archive folder is not taken to be made on
  // demand.
  const Case cases[] = {
      {{{"LOG.LogFilePath", "a-file"}}, "a-file is not a folder"},
      {{{"LOG.LogFilePath", "Log"}, {"TOLVAN_CFE.Enable", "1"}, {"TOLVAN_CFE.PathLinux", "no-such-folder"}},
       "no-such-folder is missing"},
  };
  for (const Case& c : cases) {
    WriteIni(c.ini);
    const Finding f = CheckFolders(Till());
    EXPECT_EQ(f.verdict, Verdict::kFail) << c.problem;
    EXPECT_EQ(f.summary, c.problem);
  }
  // SAT.ini is still that of the last row, so making the folder is the only change between the
  // failure and the pass.
  plat::MakeDir("no-such-folder");
  EXPECT_EQ(CheckFolders(Till()).verdict, Verdict::kPass);
}

TEST_F(DoctorTest, ErrorEntriesOfTodaysTraceLogAreShown) {
  // With no call made yet there is no error entry to report, and that counts as a pass.
  EXPECT_EQ(CheckTraceErrors(Till()).verdict, Verdict::kPass);
  WriteIni({{"SAT_EMULATOR.Enable", "0"}});
  (void)ConsultarSAT(5);  // no device, no emulator: an error entry
  const Finding f = CheckTraceErrors(Till());
  EXPECT_EQ(f.verdict, Verdict::kFail);
  ASSERT_FALSE(f.details.empty());
  // The error just provoked is the newest entry, so it is looked for in the last detail.
  EXPECT_NE(f.details.back().find("ERR"), std::string::npos) << f.details.back();
}

// A till configured after its first errors: those errors are history once
// the device has answered a call, and a new error counts again.
TEST_F(DoctorTest, TraceErrorsCountFromTheLastCallTheDeviceAnswered) {
  WriteIni({{"SAT_EMULATOR.Enable", "0"}});
  (void)ConsultarSAT(5);
  // The logs count seconds: the answer comes in a later one than the error.
  const std::time_t errorAt = std::time(nullptr);
  ASSERT_TRUE(WaitUntil([&] { return std::time(nullptr) != errorAt; }, 3000));
  WriteEmulatorIni();
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  ASSERT_EQ(Fields(ConsultarSAT(6))[1], "08000");
  Finding f = CheckTraceErrors(Till());
  EXPECT_EQ(f.verdict, Verdict::kPass) << Joined(f);
  // The phrase is cut before the ending so that it matches both "entry" and "entries".
  EXPECT_NE(Joined(f).find("older error entr"), std::string::npos) << Joined(f);
  const auto [status, out] = RunTool(TAVSAT_DOCTOR_PATH, {});
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("every check passed"), std::string::npos) << out;
  // Switching the emulator off makes the next call fail after the answered one, so this error is
  // newer than the last answer and counts.
  WriteIni({{"SAT_EMULATOR.Enable", "0"}});
  (void)ConsultarSAT(7);
  f = CheckTraceErrors(Till());
  EXPECT_EQ(f.verdict, Verdict::kFail) << Joined(f);
}

TEST_F(DoctorTest, ProgramExitsByTheVerdictAndSpeaksJson) {
  WriteEmulatorIni();
  {
    // The inner block ends the emulator's life. The second run sees the same SAT.ini with nothing
    // behind its port, which turns exit status 0 into 1.
    Emulator emu;
    ASSERT_TRUE(emu.ready());
    const auto [status, out] = RunTool(TAVSAT_DOCTOR_PATH, {"--json"});
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(nlohmann::json::parse(out)["passed"].get<bool>());
  }
  const auto [status, out] = RunTool(TAVSAT_DOCTOR_PATH, {});
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("FAIL  ConsultarSAT: no device reply after"), std::string::npos) << out;
  // Another test's emulator may run beside this one, in its own port folder: then it is named.
  EXPECT_TRUE(out.find("what to do: start the emulator") != std::string::npos ||
              out.find("what to do: an emulator runs with the port folder") != std::string::npos)
      << out;
  // An unknown option has an exit status of its own, so a script can tell a wrong command line
  // from a till that failed a check.
  EXPECT_EQ(RunTool(TAVSAT_DOCTOR_PATH, {"--frobnicate"}).first, 64);
}

// A SAT.ini key that holds terminal sequences (set the title, clear the
// screen) is shown escaped in the text report, and as it is in the JSON.
TEST_F(DoctorTest, ControlBytesOfWhatItQuotesReachNoTerminal) {
  WriteEmulatorIni();
  // The log path now holds raw ESC and BEL bytes, and the report quotes this value.
  WriteFile("SAT.ini", Replaced(ReadFile("SAT.ini"), "LogFilePath=Log", "LogFilePath=\x1b]0;owned\x07\x1b[2J"));
  const auto [status, out] = RunTool(TAVSAT_DOCTOR_PATH, {});
  // The raw bytes may appear nowhere in the text report. The next check looks for their written
  // form, a backslash, an x and two hex digits, so the value is still readable and has not been
  // dropped.
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
  EXPECT_NE(out.find("\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << out;
  const auto [jsonStatus, json] = RunTool(TAVSAT_DOCTOR_PATH, {"--json"});
  EXPECT_NE(json.find("\\u001b]0;owned\\u0007"), std::string::npos) << json;
}

}  // namespace
