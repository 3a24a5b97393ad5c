// A FIFO or a device where SAT.ini, a log, an archived reply or the device
// lock should be is refused at once: no call waits on it, reads it or writes
// into it, and the call goes on as it does without that file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "support/test_env.h"
#include "tavsat.h"
#include "zyt_utils/zyt_utils.h"

namespace {

class NotAFileTest : public ScratchTest {
 protected:
  // tavsat-cli ConsultarSAT in this folder; its reply line, or "hung" when it
  // gave none within the bound (it is then killed).
  static std::string ConsultarWithin(int session, int waitMs) {
    tplat::Child child;
    if (!tplat::Spawn({TAVSAT_CLI_PATH, "ConsultarSAT", std::to_string(session)}, &child)) return "no child";
    const std::string line = tplat::ReadLine(child, waitMs);
    tplat::Stop(&child, true);
    return line.empty() ? "hung" : line;
  }
  static std::string DayName(const plat::CalendarTime& t, const char* rest) {
    char name[64];
    std::snprintf(name, sizeof name, "Log/%04d%02d%02d%s", t.year, t.month, t.day, rest);
    return name;
  }
};

TEST_F(NotAFileTest, CallsAnswerAtOnceWithAFifoOrADeviceInPlaceOfAFile) {
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  const std::string lock = ports_ + "/Global My shared memory mutex.lock";
  struct Case {
    std::string path;
    bool fifo;          // else a link to /dev/zero
    const char* reply;  // how the reply begins
  };
  const Case cases[] = {
      {"SAT.ini", true, "SAT Erro[-01000]Win SAT Nao encontrado!!!"},  // as an unreadable SAT.ini
      {"SAT.ini", false, "SAT Erro[-01000]Win SAT Nao encontrado!!!"},
      {DayName(plat::UtcNow(), "_SAT_api.log"), true, "|08000|SAT em operação.||"},
      {DayName(plat::UtcNow(), "_SAT_api.log"), false, "|08000|SAT em operação.||"},
      {DayName(plat::LocalNow(), "_SAT_ProtocolLog.txt"), true, "|08000|SAT em operação.||"},
      {DayName(plat::LocalNow(), "_SAT_ProtocolLog.txt"), false, "|08000|SAT em operação.||"},
      {lock, true, "SAT Erro[-01001]"},
  };
  int session = 100;
  for (const Case& c : cases) {
    WriteEmulatorIni();
    plat::MakeDir("Log");
    (void)std::remove(c.path.c_str());
    ASSERT_EQ(c.fifo ? mkfifo(c.path.c_str(), 0600) : symlink("/dev/zero", c.path.c_str()), 0) << c.path;
    const std::string reply = ConsultarWithin(++session, 8000);
    EXPECT_NE(reply.find(c.reply), std::string::npos) << c.path << (c.fifo ? " (FIFO): " : " (device): ") << reply;
    struct stat st{};
    ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
    EXPECT_EQ(c.fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true) << c.path << " was replaced";
    (void)std::remove(c.path.c_str());
  }
}

// Where the folder cannot be written, a file is rewritten in place: a FIFO
// there is not opened for writing, and none is ever replaced.
TEST_F(NotAFileTest, RewritingNeverOpensOrReplacesAFifo) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  EXPECT_EQ(plat::ReplaceFileContent("fifo", "text\n"), plat::ReplaceResult::kFailed);
  chmod(dir_.c_str(), 0777);  // the unprivileged user works in the test's folder
  const int status = scratch::RunUnprivileged([this] {
    const std::string folder = dir_ + "/locked";
    if (!plat::MakeDir(folder.c_str()) || mkfifo((folder + "/SAT.ini").c_str(), 0666) != 0) return 2;
    if (chmod(folder.c_str(), 0555) != 0) return 3;
    return plat::ReplaceFileContent((folder + "/SAT.ini").c_str(), "text\n") == plat::ReplaceResult::kFailed ? 0 : 1;
  });
  if (status == 125) GTEST_SKIP() << "no other user to run as";
  chmod("locked", 0755);
  EXPECT_EQ(status, 0);
  struct stat st{};
  ASSERT_EQ(lstat("fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Between calls the text last read serves while the file stays the same,
// and never once it has changed: an edit of the same size, one of the same
// second, a file put in its place, or something that is no file.
TEST_F(NotAFileTest, ALaterLookupSeesEveryChangeOfTheFile) {
  char value[32] = {};
  struct Step {
    const char* what;
    std::function<void()> change;
    std::int32_t rc;
    const char* value;
  };
  const Step steps[] = {
      {"the first reading", [] { WriteFile("t.ini", "[S]\nA=1\n"); }, 0, "1"},
      {"unchanged", [] {}, 0, "1"},
      {"an edit of the same size", [] { WriteFile("t.ini", "[S]\nA=2\n"); }, 0, "2"},
      {"a longer edit, the same second", [] {
         WriteFile("t.ini", "[S]\nA=33\n");
         scratch::SetFileMTime("t.ini", 1700000000);
       }, 0, "33"},
      {"a file of the same size and second put in its place", [] {
         WriteFile("new.ini", "[S]\nA=44\n");
         scratch::SetFileMTime("new.ini", 1700000000);
         plat::RemoveFile("t.ini");
         plat::RenameNoReplace("new.ini", "t.ini");
       }, 0, "44"},
      {"a FIFO in its place", [] {
         plat::RemoveFile("t.ini");
         ASSERT_EQ(mkfifo("t.ini", 0600), 0);
       }, INI_FILE_ERR_OPEN, ""},
  };
  for (const Step& s : steps) {
    s.change();
    value[0] = '\0';
    EXPECT_EQ(ZYT_GetIniFileValue("t.ini", "S", "A", value), s.rc) << s.what;
    EXPECT_STREQ(value, s.value) << s.what;
  }
}

}  // namespace
