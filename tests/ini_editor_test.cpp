// The INI editor: its results, the layout it keeps, and that what it writes
// reads back through the reader.
#include <random>

#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "zyt_utils/zyt_utils.h"

namespace {

class IniEditorTest : public ScratchTest {
 protected:
  // An error comes back as its code in angle brackets, such as "<-305>" for a missing item, so it
  // cannot pass for an empty value.
  std::string Get(const char* section, const char* item) {
    char value[2048] = {};
    const std::int32_t rc = ZYT_GetIniFileValue("t.ini", section, item, value);
    return rc == 0 ? value : "<" + std::to_string(rc) + ">";
  }
};

TEST_F(IniEditorTest, TemplateColumnLineKeepsItsLength) {
  CreateFile_TavSatIni();
  EXPECT_EQ(ZYT_SetIniFileValue("SAT.ini", "SAT_TIMEOUT", "AtivarSAT", "900"), 5);
  const std::string text = ReadFile("SAT.ini");
  // Key, blank, value and 22 blanks make 35 characters. The blanks fill the room the shorter text
  // leaves, so the file keeps the template's size.
  EXPECT_NE(text.find(StoredText("\nAtivarSAT 900" + std::string(22, ' ') + "\n")), std::string::npos);
  char value[32];
  EXPECT_EQ(ZYT_GetIniFileValue("SAT.ini", "SAT_TIMEOUT", "AtivarSAT", value), 0);
  EXPECT_STREQ(value, "900");
  EXPECT_EQ(text.size(), TemplateSize());
}

// Each step works on the file the step before left, so their order matters. The results seen are 0
// for no change, 5 for a line changed or blanked, 7 for a key added, 8 for a key that was not
// there to delete, 4 for a file created and 2 for adding a section.
TEST_F(IniEditorTest, Results) {
  WriteFile("t.ini", "[A]\nx=1\n[B]\ny=22\n");
  EXPECT_EQ(ZYT_SetIniFileValue("t.ini", "A", "x", "1"), 0);
  EXPECT_EQ(ZYT_SetIniFileValue("t.ini", "B", "y", "333"), 5);
  EXPECT_EQ(ReadFile("t.ini"), "[A]\nx=1\n[B]\ny=333\n");
  EXPECT_EQ(ZYT_SetIniFileValue("t.ini", "A", "z", "9"), 7);
  // The new key goes at the end of its own section, before the next header.
  EXPECT_EQ(ReadFile("t.ini"), "[A]\nx=1\nz=9\n[B]\ny=333\n");
  EXPECT_EQ(ZYT_SetIniFileValue("t.ini", "B", "w", "5"), 7);
  EXPECT_EQ(Get("B", "w"), "5");
  EXPECT_EQ(ZYT_DelIniFileItem("t.ini", "A", "x"), 5);
  // Deleting blanks the line out and does not remove it: "x=1" becomes three blanks.
  EXPECT_EQ(ReadFile("t.ini"), "[A]\n   \nz=9\n[B]\ny=333\nw=5\n");
  EXPECT_EQ(Get("A", "x"), "<-305>");
  EXPECT_EQ(ZYT_DelIniFileItem("t.ini", "B", "nothere"), 8);
  EXPECT_EQ(ZYT_DelIniFileItem("t.ini", "C", "k"), 8);
  // Deleting from a section that does not exist still adds that section, with "-" as its only
  // line.
  EXPECT_NE(ReadFile("t.ini").find("\n[C]\n-\n"), std::string::npos);
  EXPECT_EQ(ZYT_AddIniFileSection("t.ini", "D", "ignored"), 2);
  // D is there by now, and the result is the same as when it was new.
  EXPECT_EQ(ZYT_AddIniFileSection("t.ini", "D", nullptr), 2);
  EXPECT_EQ(ZYT_SetIniFileValue(nullptr, "A", "x", "1"), INI_FILE_ERR_INVALID_PARAM);
  EXPECT_EQ(ZYT_SetIniFileItemValue("new.ini", "S", "k", "v"), 4);
  EXPECT_EQ(ReadFile("new.ini"), "[S]\nk=v\n");
}

TEST_F(IniEditorTest, UnchangedValueLeavesTheFileTimeAlone) {
  WriteFile("t.ini", "[A]\nx=1\n");
  // A time far in the past, so that any write, even of the same bytes, would show.
  scratch::SetFileMTime("t.ini", 1000);
  EXPECT_EQ(ZYT_SetIniFileValue("t.ini", "A", "x", "1"), 0);
  plat::FileStatus st{};
  ASSERT_TRUE(plat::Stat("t.ini", &st));
  EXPECT_EQ(st.mtime, 1000);
}

TEST_F(IniEditorTest, KeyAppendedToAFileWithoutAFinalBreakStartsItsOwnLine) {
  WriteFile("t.ini", "[A]\nx=1");
  EXPECT_EQ(ZYT_SetIniFileValue("t.ini", "A", "y", "2"), 7);
  // Without the added break the two keys would run together as "x=1y=2".
  EXPECT_EQ(ReadFile("t.ini"), "[A]\nx=1\ny=2\n");
}

TEST_F(IniEditorTest, FailedWriteLeavesTheFileAsItWas) {
  WriteFile("t.ini", "[A]\nx=1\n");
  // A full disk, even for root.
  if (!scratch::LimitFileSize(4)) GTEST_SKIP() << "no file-size limit on this platform";
  // The new text needs 9 bytes and the limit is 4, so the write must fail partway.
  const std::int32_t rc = ZYT_SetIniFileValue("t.ini", "A", "x", "22");
  // The limit is lifted before the checks, so that it cannot disturb anything written after them.
  scratch::LimitFileSize(0);
  EXPECT_EQ(rc, INI_FILE_ERR_NOT_FOUND);
  EXPECT_EQ(ReadFile("t.ini"), "[A]\nx=1\n");
  // A failed edit must not leave its temporary file behind either.
  for (const std::string& name : plat::ListFolder(".", "")) EXPECT_EQ(name.find("tavsat-"), std::string::npos) << name;
}

TEST_F(IniEditorTest, RandomEditsReadBack) {
  // The fixed seed makes every run perform the same edits, so a failing round can be repeated.
  std::mt19937 rng(11);
  auto word = [&](size_t max) {
    std::string w;
    // One to max characters out of 40. Blank, "=" and brackets are left out because the reader
    // drops or stops at them, and such a value would not read back unchanged.
    for (size_t n = 1 + rng() % max; n > 0; --n) w += "abcdefghijklmnopqrstuvwxyz0123456789_./:"[rng() % 40];
    return w;
  };
  WriteFile("t.ini", "# comment\n[S0]\nbase=1\n");
  std::vector<std::pair<std::string, std::string>> keys;
  for (int round = 0; round < 300; ++round) {
    const std::string section = "S" + std::to_string(rng() % 4);
    // Keys that are no prefix of another key, so that the first match is the key itself.
    const std::string item = "k" + std::to_string(rng() % 20) + "_";
    // About one value in five has 300 to 599 characters, so lines grow and shrink a lot between
    // edits. Get's buffer of 2048 holds them all.
    const std::string value = rng() % 5 == 0 ? std::string(300 + rng() % 300, 'L') : word(40);
    ASSERT_GE(ZYT_SetIniFileValue("t.ini", section.c_str(), item.c_str(), value.c_str()), 0);
    ASSERT_EQ(Get(section.c_str(), item.c_str()), value) << round;
    // A key that no round edits shows that the edits around it do no damage.
    ASSERT_EQ(Get("S0", "base"), "1");
  }
}

}  // namespace
