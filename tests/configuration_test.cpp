// SAT.ini: the template, loading with its defaults and outcomes, and the
// initialisation that notices a changed file.
#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "tavsat.h"
#include "zyt_utils/zyt_utils.h"

namespace {

class ConfigurationTest : public ScratchTest {
 protected:
  // Loads the current SAT.ini the way a reload does.
  void Load() {
    ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
    UpdateTavSatConfiguration();
  }
  int ExtrairLogsTimeout() { return tRetCode98[11].timeout; }
};

TEST_F(ConfigurationTest, FirstCallWritesTheTemplateByteForByte) {
  VersaoDllTavSAT();
  EXPECT_EQ(ReadFile("SAT.ini"), StoredText(ReadFile(TAVSAT_TEST_DATA "/SAT.ini.expected")));
  EXPECT_EQ(ReadFile("SAT.ini").size(), TemplateSize());
  // The two "created" entries cannot be written: no log settings were read yet.
  EXPECT_EQ(TraceLogText().find("ConfigFile[SAT.ini]Created"), std::string::npos);
}

TEST_F(ConfigurationTest, ExistingFileIsNeverOverwritten) {
  WriteFile("SAT.ini", "x");
  EXPECT_EQ(CreateFile_TavSatIni(), 1);
  EXPECT_EQ(ReadFile("SAT.ini"), "x");
  WriteFile("SAT.ini", "");
  EXPECT_EQ(CreateFile_TavSatIni(), static_cast<std::int32_t>(TemplateSize()));
}

TEST_F(ConfigurationTest, ReplyTimeoutsComeFromPositiveNumbersOnly) {
  struct Case { const char* value; int expected; };
  const Case cases[] = {{"90", 90}, {"0", 90}, {"-4", 90}, {"abc", 90}, {"45s", 45}, {"", 45}};
  for (const Case& c : cases) {
    WriteIni({{"SAT_TIMEOUT.ExtrairLogs", c.value}});
    Load();
    EXPECT_EQ(ExtrairLogsTimeout(), c.expected) << c.value;
  }
  // A key that went away keeps the value of the last load that had it.
  std::string text = ReadFile("SAT.ini");
  text.erase(text.find("ExtrairLogs="), text.find('\n', text.find("ExtrairLogs=")) + 1 - text.find("ExtrairLogs="));
  WriteFile("SAT.ini", text);
  Load();
  EXPECT_EQ(ExtrairLogsTimeout(), 45);
}

TEST_F(ConfigurationTest, SwitchesFollowTheirFirstCharacter) {
  struct Case { const char* value; int on; };
  for (const Case& c : {Case{"1", 1}, Case{"10", 1}, Case{"1x", 1}, Case{"yes", 0}, Case{"0", 0}, Case{"", 0}}) {
    WriteIni({{"SAT_EMULATOR.Enable", c.value}, {"TOLVAN_CFE.Enable", c.value}});
    Load();
    EXPECT_EQ(gl_tSat.bSatEmulatorEnabled, c.on) << c.value;
    EXPECT_EQ(gl_tSat.bTolvanCfeEnabled, c.on) << c.value;
  }
}

TEST_F(ConfigurationTest, MissingSectionTakesTheDefaults) {
  WriteFile("SAT.ini", "[LOG]\nLogMode=4\nLogFilePath=Log\n[SAT_EMULATOR]\n");
  Load();
  EXPECT_STREQ(gl_tSat.strPathWindows, "C:\\ProgramData\\TolvanCFE\\Cupons\\New");
  EXPECT_STREQ(gl_tSat.strPathLinux, "/etc/TolvanCFE/Cupons/New");
  EXPECT_STREQ(gl_tSat.strSerialPortConfig, "115200,8,n,1");
  EXPECT_EQ(gl_tSat.dwReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(gl_tSat.dwReadTotalTimeoutConstant, 0xFFFFFFF5u);
  EXPECT_EQ(gl_tSat.dwWriteTotalTimeoutConstant, 1u);
  EXPECT_EQ(gl_tSat.bTolvanCfeEnabled, 0);
  const std::string log = TraceLogText();
  EXPECT_NE(log.find("rc[-304]ER:FAIL  STEP27c  TavSatIniFileName[SAT.ini]  strSessionName[TOLVAN_CFE]"),
            std::string::npos);
  EXPECT_NE(log.find("rc[-305]ER:FAIL  STEP30c  TavSatIniFileName[SAT.ini]  strSessionName[SAT_EMULATOR]  "
                     "item[Enable=]SAT_EMU=OFF"),
            std::string::npos);
}

TEST_F(ConfigurationTest, TemplateLoadIsAChecklistOfEveryKey) {
  WriteIni({{"LOG.LogMode", "4"}});
  plat::MakeDir("Log");
  Load();
  const std::string log = TraceLogText();
  EXPECT_NE(log.find("STEP02b  TavSatIniFileName[SAT.ini]  strSessionName[LOG]  item[LogFileName=]"), std::string::npos);
  EXPECT_NE(log.find("STEP04c  TavSatIniFileName[SAT.ini]  strSessionName[SERIAL_PORT_CONFIG]  "
                     "item[FixarPorta=]NORMAL_NAO_EXISTIR!!!"),
            std::string::npos);
  EXPECT_NE(log.find("rc[1800]OK:PASS  STEP11a  TavSatIniFileName[SAT.ini]  strSessionName[SAT_TIMEOUT]  "
                     "item[AtivarSAT=1800]"),
            std::string::npos);
  EXPECT_NE(log.find("STEP30a  TavSatIniFileName[SAT.ini]  strSessionName[SAT_EMULATOR]  item[Enable=0]SAT_EMU=OFF"),
            std::string::npos);
  EXPECT_EQ(log.find("ER:FAIL"), std::string::npos);
}

TEST_F(ConfigurationTest, FixedPortAndLongValuesFitTheirFields) {
  WriteIni({{"SERIAL_PORT_CONFIG.FixarPorta", "COM9"}, {"SERIAL_PORT_CONFIG.SerialPortConfig", std::string(100, 'c')}});
  Load();
  EXPECT_STREQ(gl_tSat.strFixedSerialPort, "COM9");
  EXPECT_EQ(std::string(gl_tSat.strSerialPortConfig), std::string(59, 'c'));
  WriteIni({{"SERIAL_PORT_CONFIG.FixarPorta", std::string(60, 'P')}});
  Load();
  EXPECT_EQ(std::string(gl_tSat.strFixedSerialPort), std::string(31, 'P'));
}

TEST_F(ConfigurationTest, LogFolderIsCreatedOnlyWhileLoggingIsOn) {
  WriteIni({{"LOG.LogFilePath", "TraceDir"}, {"LOG.LogMode", "0"}});
  Load();
  EXPECT_EQ(ZYT_Exist("TraceDir"), 0);
  WriteIni({{"LOG.LogFilePath", "TraceDir"}, {"LOG.LogMode", "1"}});
  Load();
  EXPECT_EQ(ZYT_Exist("TraceDir"), 1);
}

TEST_F(ConfigurationTest, LaterCallsReloadOnlyWhenTheFileTimeChanges) {
  WriteIni({{"LOG.LogMode", "4"}, {"SAT_TIMEOUT.ExtrairLogs", "60"}});
  plat::MakeDir("Log");
  EXPECT_EQ(init_global_sat_struct(), 0);
  EXPECT_EQ(ExtrairLogsTimeout(), 60);
  const size_t afterFirst = TraceLogText().size();
  EXPECT_EQ(init_global_sat_struct(), 1);
  EXPECT_EQ(TraceLogText().size(), afterFirst);  // unchanged file: no loading entries
  // An older time counts as a change too.
  WriteIni({{"SAT_TIMEOUT.ExtrairLogs", "61"}});
  scratch::SetFileMTime("SAT.ini", gl_tSat.lSatIniMTime - 1);
  init_global_sat_struct();
  EXPECT_EQ(ExtrairLogsTimeout(), 61);
  // A removed file keeps the loaded configuration and is not recreated.
  plat::RemoveFile("SAT.ini");
  init_global_sat_struct();
  EXPECT_EQ(ExtrairLogsTimeout(), 61);
  EXPECT_EQ(ZYT_FileExist("SAT.ini"), -1);
}

// A long-running program (a till, the hub) sees an edit made within the same
// second as its last reading of the file: by its size, or by the finer steps
// of its change time.
TEST_F(ConfigurationTest, AnEditWithinTheSecondOfTheLastReadingIsSeen) {
  WriteIni({{"SAT_TIMEOUT.ExtrairLogs", "60"}});
  ASSERT_TRUE(scratch::SetFileMTime("SAT.ini", 1700000000));
  EXPECT_EQ(init_global_sat_struct(), 0);
  WriteIni({{"SAT_TIMEOUT.ExtrairLogs", "600"}});
  ASSERT_TRUE(scratch::SetFileMTime("SAT.ini", 1700000000));  // the same second, a longer file
  init_global_sat_struct();
  EXPECT_EQ(ExtrairLogsTimeout(), 600);
  // Two edits of the same size, one just after the other: within one second
  // (all but always), apart in its finer steps.
  WriteIni({{"SAT_TIMEOUT.ExtrairLogs", "601"}});
  init_global_sat_struct();
  WriteIni({{"SAT_TIMEOUT.ExtrairLogs", "602"}});
  init_global_sat_struct();
  EXPECT_EQ(ExtrairLogsTimeout(), 602);
}

TEST_F(ConfigurationTest, FirstCallWithLoggingOnTracesTheInitialisationOnce) {
  WriteIni({{"LOG.LogMode", "2"}});
  plat::MakeDir("Log");
  VersaoDllTavSAT();
  const std::string log = TraceLogText();
  const size_t at = log.find("--- Sat Struct Initialized!!\n\t   Version[TAVSAT DLL Ver. 02.00 - 05-ABR-2021]");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.find("Sat Struct Initialized", at + 10), std::string::npos);
  EXPECT_NE(log.find("This Is[" + std::to_string(sizeof(void*) * 8) + " Bits] Platform"), std::string::npos);
}

}  // namespace
