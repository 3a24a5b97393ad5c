// The trace log's gate, tags, file name and folder.
#include <cstdio>

#include "support/test_env.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// Fixture for tests that set the log up through the ini, write entries with TRACE and read the
// day's file back.
class TraceLogTest : public ScratchTest {
 protected:
  // The settings are written before ZYT_SetIniFileLogMode is called, so that the TRACE calls that
  // follow run under the mode and folder given here.
  void SetMode(const char* mode, const char* folder = "Log") {
    WriteIni({{"LOG.LogMode", mode}, {"LOG.LogFilePath", folder}});
    ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
  }
  // The path of today's log. The date is the plain UTC one, although the clock inside an entry is
  // three hours behind: at 01:00 UTC on 2 December the entry says 22 while the file is named
  // 20261202_SAT_api.log. An empty folder gives the bare name, in the working folder.
  std::string DayFile(const std::string& folder) {
    const plat::CalendarTime utc = plat::UtcNow();
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d_SAT_api.log", utc.year, utc.month, utc.day);
    return folder.empty() ? name : folder + "/" + name;
  }
};

TEST_F(TraceLogTest, ModeAdmitsItsLevelsOnly) {
  struct Case { const char* mode; unsigned level; bool written; const char* tag; };
  // Levels are single bits and each mode admits one more: mode 1 takes level 1, mode 2 adds 2,
  // mode 3 adds 4, mode 4 adds 8 and mode 5 adds 16. Level 32 stays out even at mode 5. Level 5 is
  // 4 and 1 together: it gets in under mode 1, but has no tag of its own and shows as Unk.
  const Case cases[] = {{"0", 1, false, ""},     {"1", 1, true, "ERR"},  {"1", 2, false, ""},
                        {"2", 2, true, "WRN"},   {"2", 4, false, ""},    {"3", 4, true, "INF"},
                        {"4", 8, true, "TRC"},   {"4", 16, false, ""},   {"5", 16, true, "JNI"},
                        {"5", 32, false, ""},    {"1", 5, true, "Unk"}};
  // The folder has to exist first, or the entries would go to the working folder, as FolderRules
  // shows.
  plat::MakeDir("Log");
  for (const Case& c : cases) {
    SetMode(c.mode);
    // Without this an entry left by an earlier case would pass for one written by this case.
    plat::RemoveFile(DayFile("Log").c_str());
    TRACE(pApiLogFileName, c.level, kSiteFunc, " probe\n");
    const std::string text = ReadFile(DayFile("Log"));
    EXPECT_EQ(!text.empty(), c.written) << c.mode << " " << c.level;
    if (c.written) {
      // The tag follows the bracketed time: the closing bracket is at 13, the tag at 14 to 16 and
      // a space at 17.
      EXPECT_EQ(text.substr(14, 3), c.tag);
    }
  }
}

TEST_F(TraceLogTest, EntryLayoutUsesTheUtcClockMovedBackThreeHours) {
  SetMode("1");
  plat::MakeDir("Log");
  const plat::CalendarTime before = plat::UtcNow();
  TRACE(pApiLogFileName, kErr, kSiteFunc, " rc[%06d]WR pFileName[%s] NOT FOUND!!\n", -1, "dados.txt");
  const std::string text = ReadText(DayFile("Log"));
  char hour[4];
  // Adding 21 and taking the remainder by 24 goes back three hours without a negative number: 15
  // gives 12, and 1 gives 22.
  std::snprintf(hour, sizeof hour, "%02d", (before.hour + 21) % 24);
  ASSERT_GE(text.size(), 14u);
  EXPECT_EQ(text.substr(1, 2), hour);
  EXPECT_EQ(text[17], ' ');
  EXPECT_NE(text.find("]ERR [0"), std::string::npos);
  // The width of 6 in %06d includes the sign, so -1 comes out as -00001. TestBody is the function
  // GoogleTest puts a test's code in, which is the name kSiteFunc prints.
  EXPECT_NE(text.find("] TestBody rc[-00001]WR pFileName[dados.txt] NOT FOUND!!\n"), std::string::npos) << text;
}

// An entry is written whole whatever its length: short ones in one piece,
// long ones (a traced frame of megabytes) as they are formatted.
TEST_F(TraceLogTest, EntriesOfAnyLengthAreWrittenWhole) {
  SetMode("1");
  plat::MakeDir("Log");
  // n counts the filler alone; the entry's head and tail come on top, so each entry is longer than
  // its n.
  for (const std::size_t n : {std::size_t{10}, std::size_t{4000}, std::size_t{4096}, std::size_t{300000}}) {
    plat::RemoveFile(DayFile("Log").c_str());
    const std::string text(n, 'x');
    TRACE(pApiLogFileName, kErr, kSiteFull, " Msg[%s] rc[%d]\n", text.c_str(), 7);
    const std::string written = ReadText(DayFile("Log"));
    const std::string tail = " [TestBody] Msg[" + text + "] rc[7]\n";
    ASSERT_GE(written.size(), tail.size()) << n;
    // The end is compared because rc[7] is formatted after the long text: a cut anywhere in the
    // message would lose or shift it.
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail) << n;
    EXPECT_EQ(written.find("]ERR [0"), 13u) << n;
  }
}

TEST_F(TraceLogTest, FolderRules) {
  struct Case { const char* setting; bool create; std::string expectedFolder; };
  // The table below keeps a pointer into this string, so it must outlive the loop and stay
  // unchanged.
  const std::string abs = dir_ + "/abslogs";
  // A folder is used when it exists. A missing one sends the log to the working folder, and so do
  // an empty setting and the one-letter L, even though L is created.
  const Case cases[] = {{"Log", true, "Log"}, {"Log", false, ""}, {"L", true, ""}, {"", false, ""},
                        {abs.c_str(), true, abs}};
  for (const Case& c : cases) {
    // Both folders and the fallback file are cleared, so the entry found below can only come from
    // this case.
    plat::RemoveTree("Log");
    plat::RemoveTree(abs.c_str());
    plat::RemoveFile(DayFile("").c_str());
    SetMode("1", c.setting);
    if (c.create) plat::MakeDir(c.setting);
    TRACE(pApiLogFileName, kErr, kSiteFunc, " probe\n");
    EXPECT_FALSE(ReadFile(DayFile(c.expectedFolder)).empty()) << c.setting << " create=" << c.create;
  }
}

TEST_F(TraceLogTest, FileNeverGrowsPastItsLimitByMoreThanTheEntryThatCrossedIt) {
  // SetMode is not used here because it has no parameter for the size limit.
  WriteIni({{"LOG.LogMode", "4"}, {"LOG.LogFileMaxSize", "2000"}});
  ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
  plat::MakeDir("Log");
  const std::string filler(90, 'x');
  for (int i = 0; i < 200; ++i) TRACE(pApiLogFileName, kInf, kSiteFunc, " entry[%03d] %s\n", i, filler.c_str());
  const std::vector<std::string> files = plat::ListFolder("Log", ".log");
  // Each entry holds over 100 characters, so 200 of them make more than 20000. Files that stop a
  // little after 2000 must then number at least 8.
  EXPECT_GE(files.size(), 8u);
  std::string all;
  for (const std::string& name : files) {
    const std::string text = ReadFile("Log/" + name);
    // Finds where the last entry begins. That offset must be within the limit, since an entry may
    // cross 2000 but none may start beyond it. A file with a single entry has no such break and
    // counts as starting at 0.
    const size_t lastEntry = text.rfind("\n[", text.size() - 2);
    EXPECT_LE(lastEntry == std::string::npos ? 0 : lastEntry + 1, 2000u) << name;
    all += text;
  }
  for (int i = 0; i < 200; ++i) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "entry[%03d]", i);
    EXPECT_NE(all.find(entry), std::string::npos) << entry;  // nothing lost on the way
  }
}

}  // namespace
