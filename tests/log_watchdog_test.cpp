// The log-size watchdog, run with short cycles: both size controls with no
// port open, held off during a long command; and LogInfo.
#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "tavsat.h"
#include "zyt_utils/zyt_utils.h"

namespace {

class LogWatchdogTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    WriteIni({{"LOG.LogMode", "2"}, {"LOG.LogFileMaxSize", "100"}});
    VersaoDllTavSAT();
    CreateSAT_ProtLogFile();
    protocol_ = gl_tSat.strSatProtLogFileName;
    gl_TmpBuf[0] = 'x';
    char path[1100];
    TraceFilePath("SAT_api.log", path, sizeof path);
    trace_ = path;
  }
  // Both logs over their limits; true once both have been moved aside.
  void Oversize() {
    WriteFile(trace_, std::string(200, 't'));
    WriteFile(protocol_, std::string(400, 'p'));
  }
  bool BothMoved() { return ZYT_FileExist(trace_.c_str()) < 0 && ZYT_FileExist(protocol_.c_str()) < 0; }
  std::string trace_, protocol_;
};

TEST_F(LogWatchdogTest, SizeControlsRunEveryCycleWithNoPortOpen) {
  gl_hComm = plat::kNoHandle;
  std::snprintf(gl_tSat.CurSatCmdInProc, sizeof gl_tSat.CurSatCmdInProc, "AtualizarSoftwareSAT");
  Oversize();
  LogSzCtlCycles(1, 1);
  EXPECT_TRUE(BothMoved());
}

TEST_F(LogWatchdogTest, LongCommandHoldsThemOffForNineteenCycles) {
  gl_hComm = 42;  // a port in use
  std::snprintf(gl_tSat.CurSatCmdInProc, sizeof gl_tSat.CurSatCmdInProc, "AtualizarSoftwareSAT");
  Oversize();
  LogSzCtlCycles(1, 19);
  EXPECT_FALSE(BothMoved());
  LogSzCtlCycles(1, 20);
  EXPECT_TRUE(BothMoved());
  // The entry went into a trace file that was then moved aside.
  std::string backups;
  for (int n = 0; n < 10; ++n) backups += ReadFile(trace_ + "_bkp_0" + std::to_string(n) + ".log");
  EXPECT_NE(backups.find("CurSatCmdInProc[AtualizarSoftwareSAT]Running for Long Time!!!"), std::string::npos);
  // A short command in progress does not hold them off.
  std::snprintf(gl_tSat.CurSatCmdInProc, sizeof gl_tSat.CurSatCmdInProc, "ConsultarSAT");
  Oversize();
  LogSzCtlCycles(1, 1);
  EXPECT_TRUE(BothMoved());
  gl_hComm = plat::kNoHandle;
}

TEST_F(LogWatchdogTest, LogInfoWritesIntoTheProtocolLog) {
  LogInfo("ok");
  LogInfo(nullptr);
  const std::string text = ReadFile(protocol_);
  ASSERT_EQ(text.size(), 14 + StoredText(" INFO [ok]\n").size());
  EXPECT_EQ(text.substr(14), StoredText(" INFO [ok]\n"));
}

}  // namespace
