// The INI reader's loose matching rules and its bounded output.
#include <cstring>

#include "support/test_env.h"
#include "zyt_utils/zyt_utils.h"

namespace {

struct LookupCase {
  const char* name;
  const char* file;
  const char* section;
  const char* item;
  std::int32_t rc;
  const char* value;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// The reader looks for the key's text, then takes the rest of the line without blanks and "=". For
// "Enable" the line "EnableX=1" leaves "X=1", which reads as "X1". In the same way "1 #w" gives
// "1#w", and tabs stay in the value. The search for a key ends at the next "[", even one inside a
// value, so in "A=[x]" it stops before reaching K.
const LookupCase kLookups[] = {
    {"Found", "[LOG]\nLogMode=3\n", "LOG", "LogMode", 0, "3"},
    {"MissingKey", "[LOG]\nLogMode=3\n", "LOG", "LogFileName", INI_FILE_ERR_ITEM_NOT_FOUND, ""},
    {"MissingSection", "[LOG]\nLogMode=3\n", "SAT", "LogMode", INI_FILE_ERR_SESSION_NOT_FOUND, ""},
    {"OnlyFirstHeaderCounts", "[A]\nx=1\n[A]\ny=2\n", "A", "y", INI_FILE_ERR_ITEM_NOT_FOUND, ""},
    {"BlanksRemovedEverywhere", "[S]\nK = a b c\n", "S", "K", 0, "abc"},
    {"TabsKept", "[S]\nK\t=\t5\n", "S", "K", 0, "\t\t5"},
    {"CrLfLines", "[S]\r\nK=v\r\nL=w\r\n", "S", "K", 0, "v"},
    {"PrefixInsideLongerKey", "[S]\nEnableX=1\n", "S", "Enable", 0, "X1"},
    {"CommentBecomesValue", "[LOG]\nLogMode=1 #w\n", "LOG", "LogMode", 0, "1#w"},
    {"EmptyValue", "[LOG]\nLogFileName=\n", "LOG", "LogFileName", 0, ""},
    {"EmptyKeyMatchesAtOnce", "[S]\nK=v\n", "S", "", 0, ""},
    {"CaseSensitive", "[LOG]\nlogmode=3\n", "LOG", "LogMode", INI_FILE_ERR_ITEM_NOT_FOUND, ""},
    {"SearchStopsAtBracketInValue", "[S]\nA=[x]\nK=v\n", "S", "K", INI_FILE_ERR_ITEM_NOT_FOUND, ""},
};

class IniLookupTest : public ScratchTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(IniLookupTest, FindsByTheLooseRules) {
  const LookupCase& c = GetParam();
  WriteFile("t.ini", c.file);
  // Filled beforehand to show that the reader clears the field even when section or key is
  // missing; those cases expect "".
  char value[128] = "untouched";
  EXPECT_EQ(ZYT_GetIniFileValue("t.ini", c.section, c.item, value), c.rc);
  EXPECT_STREQ(value, c.value);
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(IniReader, IniLookupTest, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

class IniReaderTest : public ScratchTest {};

TEST_F(IniReaderTest, MissingAndEmptyFiles) {
  char value[16] = "untouched";
  EXPECT_EQ(ZYT_GetIniFileValue("none.ini", "S", "K", value), INI_FILE_ERR_NOT_FOUND);
  // Missing and empty files share one error code but differ in the field: a missing file leaves it
  // alone, an empty one clears it.
  EXPECT_STREQ(value, "untouched");
  WriteFile("empty.ini", "");
  EXPECT_EQ(ZYT_GetIniFileValue("empty.ini", "S", "K", value), INI_FILE_ERR_NOT_FOUND);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(ZYT_GetIniFileValue(nullptr, "S", "K", value), INI_FILE_ERR_INVALID_PARAM);
  EXPECT_EQ(ZYT_GetIniFileValue("empty.ini", "S", "K", nullptr, 4), INI_FILE_ERR_INVALID_PARAM);
}

TEST_F(IniReaderTest, LongValueIsCutToTheField) {
  WriteFile("t.ini", "[S]\nK=" + std::string(300, 'v') + "\n");
  char small[32];
  // No zero byte is left in the field, so the text ends properly only if the reader writes the
  // terminator itself.
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(ZYT_GetIniFileValue("t.ini", "S", "K", small), 0);
  // 32 bytes hold 31 characters and the terminator. The cut is no error: the result is still 0.
  EXPECT_EQ(std::string(small), std::string(31, 'v'));
}

TEST_F(IniReaderTest, OnlyAMissingFixarPortaGoesUntraced) {
  WriteIni({{"LOG.LogMode", "1"}});
  ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
  char value[32];
  ZYT_GetIniFileValue("SAT.ini", "SERIAL_PORT_CONFIG", "FixarPorta", value);
  // Checked before the second lookup, because the log keeps what is written to it and the two
  // could not be told apart later.
  EXPECT_EQ(TraceLogText(), "");
  ZYT_GetIniFileValue("SAT.ini", "SERIAL_PORT_CONFIG", "Other", value);
  EXPECT_NE(TraceLogText().find("pItem[Other]ITEM NOT FOUND!!"), std::string::npos);
}

// Within one call of the library the file is read once: an edit by another
// program lands at the next call, an edit by the library at once.
TEST_F(IniReaderTest, OneCallReadsTheFileOnceAndSeesItsOwnWrites) {
  WriteFile("t.ini", "[S]\nA=1\nB=1\n");
  char value[32] = {};
  {
    // While this object lives, lookups are served from the file as first read. The inner braces
    // end its life, and with it that copy.
    const ZYT_IniCallView call;
    ASSERT_EQ(ZYT_GetIniFileValue("t.ini", "S", "A", value), 0);
    WriteFile("t.ini", "[S]\nA=2\nB=2\n");
    ASSERT_EQ(ZYT_GetIniFileValue("t.ini", "S", "B", value), 0);
    EXPECT_STREQ(value, "1");  // as the call first read it
    ASSERT_GE(ZYT_SetIniFileItemValue("t.ini", "S", "A", "3"), 0);
    // The library's own write has to refresh the copy, or the call would still see the 1 it first
    // read.
    ASSERT_EQ(ZYT_GetIniFileValue("t.ini", "S", "A", value), 0);
    EXPECT_STREQ(value, "3");
  }
  ASSERT_EQ(ZYT_GetIniFileValue("t.ini", "S", "B", value), 0);
  // The 2 comes from the other program's write. It shows that the library's edit of A started from
  // the file on disk: had it started from the copy read earlier, B would be back at 1.
  EXPECT_STREQ(value, "2");
  {
    const ZYT_IniCallView call;
    plat::RemoveFile("t.ini");
    EXPECT_EQ(ZYT_GetIniFileValue("t.ini", "S", "B", value), INI_FILE_ERR_NOT_FOUND);
    WriteFile("t.ini", "[S]\nB=4\n");
    // That the file was missing is remembered too, so one created during the call is not seen
    // before the next.
    EXPECT_EQ(ZYT_GetIniFileValue("t.ini", "S", "B", value), INI_FILE_ERR_NOT_FOUND);
  }
}

}  // namespace
