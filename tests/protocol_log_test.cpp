// The protocol log: a line per frame with its direction and verdict, no
// file while logging is off, and backups that never replace a file.
#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "tavsat.h"
#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/zyt_utils.h"

namespace {

class ProtocolLogTest : public ScratchTest {
 protected:
  std::string LogText() {
    std::string all;
    for (const std::string& name : plat::ListFolder("Log", "_SAT_ProtocolLog.txt")) all += ReadFile("Log/" + name);
    return all;
  }
  // The lines without their time stamps.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    const std::string text = LogText();
    for (size_t p = 0; p < text.size();) {
      const size_t e = text.find('\n', p);
      out.push_back(text.substr(p + 15, e - p - 15));
      p = e + 1;
    }
    return out;
  }
  void Direct(const std::string& frame, std::uint8_t direction) {
    gl_TmpBuf[0] = 'x';
    LogSATProtocolMsg(frame.c_str(), direction);
  }
};

TEST_F(ProtocolLogTest, EveryFrameOfAnExchangeGivesItsLine) {
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  FakeDevice device("123456|08000|ok||");
  ConsultarSAT(123456);
  const std::string reply = Frame("123456|08000|ok||");
  const std::vector<std::string> expected = {
      "PC->SAT >> [<02>ConsultarSAT|123456<54><03>]OK:a",
      "SAT->PC << [<02>123456|08000|ok||<" + std::string(1, "0123456789ABCDEF"[(reply[reply.size() - 2] >> 4) & 15]) +
          "0123456789ABCDEF"[reply[reply.size() - 2] & 15] + "><03>]OK:b"};
  EXPECT_EQ(Lines(), expected);
  const std::string text = LogText();
  EXPECT_EQ(text.substr(0, 8).find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(ProtocolLogTest, MismatchedReplyIsLoggedBeforeItsNak) {
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  Emulator emu({"--bad-checksum", "1"});
  ASSERT_TRUE(emu.ready());
  ConsultarSAT(1);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "OK:b");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 4), "OK:b");
  EXPECT_NE(lines[1], lines[2]);  // the checksum bytes differ
}

TEST_F(ProtocolLogTest, ZeroChecksumAndInvalidFrames) {
  WriteIni({{"LOG.LogMode", "1"}});
  ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
  CreateSAT_ProtLogFile();
  Direct(Frame("A|C"), 0);                    // sums to 0x100
  Direct(Frame("A|C"), 1);
  Direct("no stx\x03", 0);
  Direct(std::string("\x02" "no etx"), 1);
  const std::vector<std::string> expected = {
      "PC->SAT >> [<02>A|C<00><03>]WR:CKSUM=00h", "SAT->PC << [<02>A|C<00><03>]WR:CKS=0x00",
      "PC->SAT >> [no stx\x03]InvalidSatPkg", "SAT->PC << [\x02no etx]InvalidSatPkg"};
  EXPECT_EQ(Lines(), expected);
}

TEST_F(ProtocolLogTest, ActivationCodesAreMasked) {
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  FakeDevice device("000001|14000|ok||");
  AtualizarSoftwareSAT(1, "S3CR3T");
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines()[0].substr(0, 44), "PC->SAT >> [<02>AtualizarSoftwareSAT|000001|");
  EXPECT_NE(Lines()[0].find("|******<"), std::string::npos);
  EXPECT_EQ(LogText().find("S3CR3T"), std::string::npos);
}

TEST_F(ProtocolLogTest, NothingWhileLoggingIsOff) {
  WriteEmulatorIni({{"LOG.LogMode", "0"}});
  FakeDevice device("000001|08000|ok||");
  ConsultarSAT(1);
  EXPECT_EQ(ZYT_Exist("Log"), 0);
}

TEST_F(ProtocolLogTest, OversizedFileMovesToTheFirstFreeBackup) {
  WriteIni({{"LOG.LogMode", "1"}, {"LOG.LogFileMaxSize", "100"}});
  ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
  CreateSAT_ProtLogFile();
  const std::string file = gl_tSat.strSatProtLogFileName;
  gl_TmpBuf[0] = 'x';
  WriteFile(file, std::string(300, 'p'));
  LogSATProtocolSzCtl();
  EXPECT_EQ(ReadFile(file).size(), 300u);  // exactly three times the limit stays
  WriteFile(file, std::string(301, 'p'));
  WriteFile(file + "_bkp_00.txt", "kept");
  LogSATProtocolSzCtl();
  EXPECT_EQ(ReadFile(file + "_bkp_00.txt"), "kept");
  EXPECT_EQ(ReadFile(file + "_bkp_01.txt").size(), 301u);
  EXPECT_EQ(ZYT_FileExist(file.c_str()), -1);
}

}  // namespace
