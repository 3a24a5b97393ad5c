// The protocol log's own rules, without a device: the verdicts of odd
// frames, and backups that never replace a file.
#include "support/protocol_log_fixture.h"
#include "zyt_utils/zyt_utils.h"

namespace {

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
