// Nothing half-written and nothing lost: SAT.ini and archived replies are in
// place whole or not at all on a full disk, retention never deletes the log
// in use, and an unusable log or port folder is refused with its reason.
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "tavsat.h"
#include "zyt_utils/zyt_utils.h"

namespace {

namespace fs = std::filesystem;

class FilesKeptWholeTest : public ScratchTest {
 protected:
  void TearDown() override {
    scratch::LimitFileSize(0);
    ScratchTest::TearDown();
  }
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(FilesKeptWholeTest, TemplateIsWrittenWholeOrNotAtAll) {
  ASSERT_TRUE(scratch::LimitFileSize(600));
  EXPECT_LT(CreateFile_TavSatIni(), 0);
  EXPECT_EQ(Entries(dir_).size(), 0u) << "a half SAT.ini or its temporary file stayed";
  scratch::LimitFileSize(0);
  EXPECT_EQ(CreateFile_TavSatIni(), static_cast<std::int32_t>(TemplateSize()));
}

TEST_F(FilesKeptWholeTest, ArchivedReplyReachesTheCouponFolderWholeOrNotAtAll) {
  plat::MakeDir("cupons");
  WriteEmulatorIni({{"TOLVAN_CFE.Enable", "1"}, {"TOLVAN_CFE.PathLinux", dir_ + "/cupons"}, {"LOG.LogMode", "0"}});
  const std::string reply = "{session}|06000|0000|" + std::string(6000, 'x') + "||";
  FakeDevice device(reply);
  ASSERT_TRUE(scratch::LimitFileSize(4096));
  EXPECT_EQ(std::string(EnviarDadosVenda(123456, "c", "<CFe/>")).size(), reply.size() - 3);
  EXPECT_EQ(Entries(dir_ + "/cupons").size(), 0u) << "a cut coupon or its temporary file stayed";
  scratch::LimitFileSize(0);
  EnviarDadosVenda(123457, "c", "<CFe/>");
  const std::vector<std::string> files = Entries(dir_ + "/cupons");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadFile(dir_ + "/cupons/" + files[0]).size(), reply.size() - 3);
}

TEST_F(FilesKeptWholeTest, RetentionDeletesTheOldestByNameAndNeverTheOpenLog) {
  WriteIni({{"LOG.LogMode", "1"}});
  ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
  CreateSAT_ProtLogFile();
  const std::string open = fs::path(gl_tSat.strSatProtLogFileName).filename().string();
  // Names that sort after today's log and one that sorts before all.
  for (int i = 0; i < 9; ++i) WriteFile("Log/3000010" + std::to_string(i) + "_SAT_ProtocolLog.txt", "x");
  WriteFile("Log/19990101_SAT_ProtocolLog.txt", "oldest");
  EXPECT_EQ(GetFiles(), 11);
  EXPECT_FALSE(fs::exists("Log/19990101_SAT_ProtocolLog.txt"));
  EXPECT_TRUE(fs::exists("Log/" + open));
  EXPECT_EQ(GetFiles(), 10);  // now today's log is the oldest by name: the next goes
  EXPECT_TRUE(fs::exists("Log/" + open));
  EXPECT_FALSE(fs::exists("Log/30000100_SAT_ProtocolLog.txt"));
}

TEST_F(FilesKeptWholeTest, LogFolderTooLongForTheFileNameIsRefusedAndTracedOnce) {
  const std::string folder(250, 'f');
  WriteEmulatorIni({{"LOG.LogFilePath", folder}, {"LOG.LogMode", "2"}});
  ConsultarSAT(1);
  ConsultarSAT(2);
  // The trace log may use the folder whole; nothing makes one of a cut name.
  for (const std::string& name : Entries(dir_)) {
    if (name.rfind("fff", 0) == 0) {
      EXPECT_EQ(name, folder);
    }
  }
  std::string log = TraceLogText();
  for (const std::string& name : plat::ListFolder(folder.c_str(), "_SAT_api.log")) log += ReadText(folder + "/" + name);
  EXPECT_EQ(Count(log, "too long for the protocol log, refused"), 1u);
  EXPECT_EQ(Count(log, "UPDATED"), 0u);
}

struct UnsafeFolder {
  const char* name;
  std::function<void(const std::string&)> make;
  const char* reason;
};

void PrintTo(const UnsafeFolder& c, std::ostream* os) { *os << c.name; }

class UnsafePortFolderTest : public ScratchTest, public ::testing::WithParamInterface<UnsafeFolder> {};

const UnsafeFolder kUnsafeFolders[] = {
    {"NotAFolder", [](const std::string& p) { WriteFile(p, "x"); }, "is not a folder"},
    {"SymbolicLink",
     [](const std::string& p) {
       fs::create_directory(p + "-target");
       fs::permissions(p + "-target", fs::perms::owner_all);
       fs::create_directory_symlink(p + "-target", p);
     },
     "is a symbolic link"},
    {"WritableByOthers",
     [](const std::string& p) {
       fs::create_directory(p);
       fs::permissions(p, fs::perms::all);
     },
     "is writable by others"},
    {"AnotherOwner",
     [](const std::string& p) {
       fs::create_directory(p);
       fs::permissions(p, fs::perms::owner_all);
       if (chown(p.c_str(), getuid() == 0 ? 65534 : 0, static_cast<gid_t>(-1)) != 0) fs::remove(p);
     },
     "belongs to another user"},
};

TEST_P(UnsafePortFolderTest, IsRefusedWithItsPathAndReason) {
  const UnsafeFolder& c = GetParam();
  const std::string folder = dir_ + "/unsafe-ports";
  c.make(folder);
  if (!fs::exists(fs::symlink_status(folder))) GTEST_SKIP() << "cannot give a folder to another user here";
  scratch::SetEnv("TAVSAT_PORTS_DIR", folder.c_str());
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  EXPECT_EQ(std::string(ConsultarSAT(1)).rfind("SAT Erro[-01001]", 0), 0u);
  EXPECT_NE(TraceLogText().find("port folder[" + folder + "] " + c.reason), std::string::npos) << TraceLogText();
}

INSTANTIATE_TEST_SUITE_P(Files, UnsafePortFolderTest, ::testing::ValuesIn(kUnsafeFolders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
