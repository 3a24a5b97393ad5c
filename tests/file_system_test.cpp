// Path kinds, folder creation, sizes, and removal answers.
#include <cstdio>

#include "support/test_env.h"
#include "zyt_utils/zyt_utils.h"

namespace {

class FileSystemTest : public ScratchTest {};

TEST_F(FileSystemTest, KindsOfPaths) {
  plat::MakeDir("folder");
  WriteFile("file.txt", "abc");
  WriteFile("empty.txt", "");
  EXPECT_EQ(ZYT_Exist("folder"), 1);
  EXPECT_EQ(ZYT_Exist("file.txt"), 2);
  EXPECT_EQ(ZYT_Exist("missing"), 0);
  EXPECT_EQ(ZYT_Exist(nullptr), -1);
  if (plat::kSep == '/') {  // Windows names no character device that a status query sees
    EXPECT_EQ(ZYT_Exist("/dev/null"), static_cast<std::int32_t>(plat::kTypeChr));
  }
  EXPECT_EQ(ZYT_GetFileSize("file.txt"), 3);
  EXPECT_EQ(ZYT_FileExist("empty.txt"), 0);
  EXPECT_EQ(ZYT_FileExist("missing"), -1);
  EXPECT_EQ(ZYT_FileExist(nullptr), -1);
}

// A device name given as a settings, log or archive path is refused, never
// read from or written to.
TEST_F(FileSystemTest, DeviceNamesAreNoFiles) {
  const char* device = plat::kSep == '/' ? "/dev/null" : "NUL";
  std::string text = "kept";
  EXPECT_EQ(plat::ReadWholeFile(device, &text), plat::ReadResult::kFailed);
  EXPECT_EQ(plat::FileAppendOpen(device), -1);
  EXPECT_EQ(plat::FileAppendOpen(device, plat::Creation::kAsFopen), -1);
  EXPECT_EQ(plat::ReplaceFileContent(device, "text\n"), plat::ReplaceResult::kFailed);
  WriteFile("file.txt", "abc");
  EXPECT_EQ(plat::ReadWholeFile("file.txt", &text), plat::ReadResult::kOk);
  const long fd = plat::FileAppendOpen("file.txt", plat::Creation::kAsFopen);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(plat::FileSize(fd), 3);
  plat::FileClose(fd);
}

TEST_F(FileSystemTest, CreateDirAnswers) {
  plat::MakeDir("existing");
  WriteFile("afile", "x");
  EXPECT_EQ(ZYT_CreateDir("existing"), 1);
  EXPECT_EQ(ZYT_CreateDir("existing/new"), 2);
  EXPECT_EQ(ZYT_CreateDir("nope/child"), -5);
  EXPECT_EQ(ZYT_CreateDir("afile"), -4);
  EXPECT_EQ(ZYT_CreateDir(nullptr), -1);
}

TEST_F(FileSystemTest, RemovalsAnswerByWhatStandsAfterwards) {
  plat::MakeDir("tree");
  plat::MakeDir("tree/sub");
  WriteFile("tree/sub/f", "x");
  WriteFile("plain", "x");
  EXPECT_EQ(ZYT_DeleteFile("tree"), -2);
  EXPECT_EQ(ZYT_DeleteDir("plain"), -2);
  EXPECT_EQ(ZYT_DeleteDir("tree"), 1);
  EXPECT_EQ(ZYT_Exist("tree"), 0);
  EXPECT_EQ(ZYT_DeleteFile("plain"), 1);
  EXPECT_EQ(ZYT_DeleteFile("plain"), 0);
  EXPECT_EQ(ZYT_DeleteDir(nullptr), 0);
}

TEST_F(FileSystemTest, MissingLogAndSatIniAreReportedSilently) {
  WriteIni({{"LOG.LogMode", "4"}});
  ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
  plat::RemoveFile("SAT.ini");
  ZYT_Exist("Log");
  ZYT_FileExist("SAT.ini");
  EXPECT_EQ(TraceLogText(), "");
  ZYT_Exist("other");
  EXPECT_NE(TraceLogText().find("pDirFileName[other] Not Found!!!"), std::string::npos);
}

}  // namespace
