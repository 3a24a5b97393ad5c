// The archive: one file per sale or cancellation, named by time and session,
// holding the result byte for byte, and only in an existing folder.
#include <ctime>

#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "tavsat.h"
#include "zyt_utils/zyt_utils.h"

namespace {

class SaleArchiveTest : public ScratchTest {
 protected:
  std::vector<std::string> Archived() { return plat::ListFolder((dir_ + "/cupons").c_str(), ".sat"); }
  // Makes the folder itself, because the library stores nothing where it is missing, and then
  // writes the settings with the caller's edits after its own two.
  void ArchiveOn(const IniEdits& more = {}) {
    plat::MakeDir((dir_ + "/cupons").c_str());
    IniEdits edits = {{"TOLVAN_CFE.Enable", "1"}, {"TOLVAN_CFE.PathLinux", dir_ + "/cupons"}};
    edits.insert(edits.end(), more.begin(), more.end());
    WriteEmulatorIni(edits);
  }
};

TEST_F(SaleArchiveTest, SaleReplyIsStoredByteForByteUnderItsName) {
  ArchiveOn();
  FakeDevice device("123456|06000|0000|Emitido||");
  // Taken before the sale, because the file name carries the day of the month on which it was
  // made.
  const std::time_t before = std::time(nullptr);
  const std::string reply = EnviarDadosVenda(123456, "c", "<CFe/>");
  const std::vector<std::string> files = Archived();
  ASSERT_EQ(files.size(), 1u);
  std::tm tm{};
  localtime_r(&before, &tm);
  char day[3];
  std::snprintf(day, sizeof day, "%02d", tm.tm_mday);
  EXPECT_EQ(files[0].substr(0, 13), std::string("venda-cprx-") + day);
  // Eight characters of time stand between the prefix of 11 and position 19. The session follows
  // in full; a session of one digit is padded to two, as the cancellation test shows with -07.
  EXPECT_EQ(files[0].substr(19), "-123456-1.sat");
  EXPECT_EQ(ReadFile(dir_ + "/cupons/" + files[0]), reply);
}

TEST_F(SaleArchiveTest, FailedCancellationStoresItsErrorTextAndShortSessionsArePadded) {
  // With the emulator's port switched off no device is found, so the call returns an error text,
  // and that text is archived like a reply.
  ArchiveOn({{"SAT_EMULATOR.Enable", "0"}});
  const std::string reply = CancelarUltimaVenda(7, "c", "CFe1", "<x/>");
  const std::vector<std::string> files = Archived();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(0, 10), "canc-cprx-");
  EXPECT_EQ(files[0].substr(18), "-07-1.sat");
  EXPECT_EQ(ReadFile(dir_ + "/cupons/" + files[0]), reply);
  EXPECT_EQ(reply.rfind("SAT Erro[", 0), 0u);
}

TEST_F(SaleArchiveTest, NothingWithoutTheFolderOrTheSwitch) {
  // First half: the switch is on but the folder is missing, and the library must not create it.
  WriteEmulatorIni({{"TOLVAN_CFE.Enable", "1"}, {"TOLVAN_CFE.PathLinux", dir_ + "/absent"}, {"SAT_EMULATOR.Enable", "0"}});
  EnviarDadosVenda(1, "c", "x");
  EXPECT_EQ(ZYT_Exist((dir_ + "/absent").c_str()), 0);
  plat::MakeDir((dir_ + "/cupons").c_str());
  // Second half: the folder exists but the switch is off.
  WriteIni({{"TOLVAN_CFE.Enable", "0"}, {"TOLVAN_CFE.PathLinux", dir_ + "/cupons"}, {"LOG.LogMode", "4"}});
  VersaoDllTavSAT();
  // The log is emptied after the version call, so that the trace searched below holds only what
  // the sale wrote.
  plat::RemoveTree("Log");
  plat::MakeDir("Log");
  EnviarDadosVenda(1, "c", "x");
  EXPECT_TRUE(Archived().empty());
  EXPECT_EQ(TraceLogText().find("strTmpFolderPath"), std::string::npos);
}

TEST_F(SaleArchiveTest, SameSecondAndSessionKeepsTheSecondReply) {
  ArchiveOn({{"SAT_EMULATOR.Enable", "0"}});
  EnviarDadosVenda(5, "c", "x");  // loads the settings
  for (int tries = 0; tries < 3; ++tries) {
    // Files of an earlier try would spoil the count of one.
    for (const std::string& f : Archived()) plat::RemoveFile((dir_ + "/cupons/" + f).c_str());
    const std::time_t t0 = std::time(nullptr);
    write_operation_result("first reply", 5, 11, "venda-cprx-");
    // Shorter than the first text on purpose: if the file were overwritten without being cut, the
    // tail of "first reply" would remain. The third argument is the text's length, 11 and then 6.
    write_operation_result("second", 5, 6, "venda-cprx-");
    // The name has a resolution of one second, so the two writes share a file only within the same
    // second.
    if (std::time(nullptr) != t0) continue;  // crossed a second: try again
    const std::vector<std::string> files = Archived();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFile(dir_ + "/cupons/" + files[0]), "second");
    return;
  }
}

}  // namespace
