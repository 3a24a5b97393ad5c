// [LOG] into the log settings, and the move of an oversized trace file.
#include <climits>
#include <filesystem>

#include "support/test_env.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// Settings go in through a freshly written SAT.ini, ZYT_SetIniFileLogMode loads them, and the
// results are read back from the shared globals tLog and the five level flags. The rotation tests
// build on that path: the limit loaded into tLog is what TraleFileLogSzCtl measures the trace file
// against, so the ini has to be read before the size control runs. As the globals outlast a call,
// a case writes its ini and loads it again before it checks anything.
class LogSettingsTest : public ScratchTest {};

TEST_F(LogSettingsTest, ModeByTheFirstCharacter) {
  // A digit n from 0 to 5 gives the mask 2^n - 1, so "3" gives 7, yet just one flag is raised, the
  // one of the highest level. "10" counts as "1", and an empty or non-numeric value also falls
  // back to 1.
  struct Case { const char* value; std::int32_t result; std::uint8_t mode; int* flag; };
  const Case cases[] = {{"0", 0, 0, nullptr},       {"1", 1, 1, &bErrorLogsEnabled},
                        {"2", 3, 3, &bWarningLogsEnabled}, {"3", 7, 7, &bInfoLogsEnabled},
                        {"4", 15, 15, &bTraceLogsEnabled}, {"5", 31, 31, &bDebugLogsEnabled},
                        {"10", 1, 1, &bErrorLogsEnabled},  {"", 1, 1, &bErrorLogsEnabled},
                        {"x", 1, 1, &bErrorLogsEnabled}};
  for (const Case& c : cases) {
    WriteIni({{"LOG.LogMode", c.value}});
    EXPECT_EQ(ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini"), c.result) << c.value;
    EXPECT_EQ(tLog.ucLogMode, c.mode);
    const int set = bErrorLogsEnabled + bWarningLogsEnabled + bInfoLogsEnabled + bTraceLogsEnabled + bDebugLogsEnabled;
    EXPECT_EQ(set, c.flag ? 1 : 0) << c.value;
    if (c.flag) {
      EXPECT_EQ(*c.flag, 1);
    }
  }
  // With the section present but no LogMode key, the caller gets an error code, and error logging
  // is still on.
  WriteFile("SAT.ini", "[LOG]\n");
  EXPECT_EQ(ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini"), INI_FILE_ERR_ITEM_NOT_FOUND);
  EXPECT_EQ(bErrorLogsEnabled, 1);
}

TEST_F(LogSettingsTest, SizeNameAndFolderDefaults) {
  struct Case { const char* size; std::int32_t expected; };
  for (const Case& c : {Case{"abc", 800000}, Case{"-5", 800000}, Case{"1300000", 1300000}, Case{"0", 800000}}) {
    WriteIni({{"LOG.LogFileMaxSize", c.size}});
    ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
    EXPECT_EQ(tLog.iLogFileMaxSize, c.expected) << c.size;
  }
  // An empty folder is a value and is kept, while the name "a.l" is replaced by the default. The
  // next ini leaves the folder out, and then "Log" applies.
  WriteIni({{"LOG.LogFileName", "a.l"}, {"LOG.LogFilePath", ""}});
  ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
  EXPECT_STREQ(tLog.strLogFileName, "SAT_api.log");
  EXPECT_STREQ(tLog.strLogFilePath, "");
  WriteFile("SAT.ini", "[LOG]\nLogFileName=trace.log\n");
  ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
  EXPECT_STREQ(tLog.strLogFileName, "trace.log");
  EXPECT_STREQ(tLog.strLogFilePath, "Log");
  EXPECT_EQ(tLog.iLogFileMaxSize, 800000);
}

class RotationTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // The limit of 100 bytes lets files of 100 and 101 bytes probe both sides of the comparison.
    WriteIni({{"LOG.LogFileMaxSize", "100"}});
    ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
    plat::MakeDir("Log");
    char path[1100];
    TraceFilePath("SAT_api.log", path, sizeof path);
    trace_ = path;
  }
  std::string trace_;
};

TEST_F(RotationTest, FileOverTheLimitMovesToTheFirstFreeBackup) {
  WriteFile(trace_, std::string(100, 't'));
  TraleFileLogSzCtl();
  EXPECT_EQ(ReadFile(trace_).size(), 100u);  // exactly the limit stays
  WriteFile(trace_, std::string(101, 't'));
  WriteFile(trace_ + "_bkp_00.log", "old0");
  WriteFile(trace_ + "_bkp_01.log", "old1");
  TraleFileLogSzCtl();
  EXPECT_EQ(ZYT_FileExist(trace_.c_str()), -1);
  EXPECT_EQ(ReadFile(trace_ + "_bkp_00.log"), "old0");
  EXPECT_EQ(ReadFile(trace_ + "_bkp_01.log"), "old1");
  EXPECT_EQ(ReadFile(trace_ + "_bkp_02.log").size(), 101u);
}

TEST_F(RotationTest, AnEmptyBackupOfTheChosenNameIsNeverReplaced) {
  WriteFile(trace_, std::string(101, 't'));
  WriteFile(trace_ + "_bkp_00.log", "");
  // The trace stays where it is: it neither overwrites the empty file nor goes on to _bkp_01.
  TraleFileLogSzCtl();
  EXPECT_EQ(ReadFile(trace_).size(), 101u);
  EXPECT_EQ(ReadFile(trace_ + "_bkp_00.log"), "");
}

// Sizes past 32 bits, in sparse files: a backup of 3 GiB, or of 4 GiB (0 in
// 32 bits), is a name taken, and a trace log of 3 GiB is moved aside.
TEST_F(RotationTest, SizesPastThirtyTwoBitsCount) {
  constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
  const struct { std::string path; std::uintmax_t size; } files[] = {
      {trace_, 3 * kGiB}, {trace_ + "_bkp_00.log", 3 * kGiB}, {trace_ + "_bkp_01.log", 4 * kGiB}};
  for (const auto& f : files) {
    WriteFile(f.path, "");
    std::filesystem::resize_file(f.path, f.size);
  }
  EXPECT_EQ(ZYT_GetFileSize(files[2].path.c_str()), static_cast<std::int64_t>(4 * kGiB));
  // The size is capped at INT32_MAX. Cut to a signed 32-bit value, 3 GiB would be -1073741824, and
  // a negative result reads as no file.
  EXPECT_EQ(ZYT_FileExist(trace_.c_str()), INT32_MAX);
  TraleFileLogSzCtl();
  EXPECT_EQ(ZYT_FileExist(trace_.c_str()), -1);
  EXPECT_EQ(std::filesystem::file_size(trace_ + "_bkp_02.log"), 3 * kGiB);
}

}  // namespace
