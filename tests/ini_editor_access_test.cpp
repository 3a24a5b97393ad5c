// The INI editor respects the file it edits: write protection, mode, owner,
// links, and a temporary file that nobody can plant in advance. Run as a user
// without privileges, for whom permissions hold.
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_env.h"
#include "zyt_utils/zyt_utils.h"

namespace {

namespace fs = std::filesystem;

// In the child process a failed expectation ends it with its line number.
#define CHILD_EXPECT(cond) \
  if (!(cond)) return __LINE__

// The new value is one character longer than the old, so the edit has to change the file's size
// and cannot just overwrite bytes.
const char kBefore[] = "[A]\nx=1\n";
const char kAfter[] = "[A]\nx=22\n";

// Follows links and gives the mode bits without the file type. 0 means that stat failed, so a
// missing file matches none of the modes expected here.
unsigned ModeOf(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

// The body returns 0 when all held, otherwise the line of the failed expectation, which is how the
// parent test learns what went wrong.
struct AccessCase {
  const char* name;
  std::function<int()> body;
};

// GoogleTest finds this by its name and parameter types and prints the case's name in place of its
// raw bytes.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

const AccessCase kAccessCases[] = {
    {"ReadOnlyFileStaysAsItWas",
     [] {
       WriteFile("t.ini", kBefore);
       fs::permissions("t.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       // A protected file gives the same error code as a missing one. The folder is writable, so
       // replacing the file would have worked; the editor has to honour the file's own mode.
       CHILD_EXPECT(ZYT_SetIniFileValue("t.ini", "A", "x", "22") == INI_FILE_ERR_NOT_FOUND);
       CHILD_EXPECT(ReadFile("t.ini") == kBefore);
       CHILD_EXPECT(ModeOf("t.ini") == 0444);
       return 0;
     }},
    {"ModeIsKept",
     [] {
       WriteFile("t.ini", kBefore);
       fs::permissions("t.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
       CHILD_EXPECT(ZYT_SetIniFileValue("t.ini", "A", "x", "22") == 5);
       CHILD_EXPECT(ReadFile("t.ini") == kAfter);
       // A new file put in the old one's place would get its mode from the umask, unless the
       // editor carries 0640 over.
       CHILD_EXPECT(ModeOf("t.ini") == 0640);
       return 0;
     }},
    {"LinkStaysALinkAndItsTargetIsEdited",
     [] {
       WriteFile("real.ini", kBefore);
       fs::create_symlink("real.ini", "link.ini");
       CHILD_EXPECT(ZYT_SetIniFileValue("link.ini", "A", "x", "22") == 5);
       // Renaming a new file onto the link's name would replace the link and leave real.ini
       // unedited.
       CHILD_EXPECT(fs::is_symlink("link.ini"));
       CHILD_EXPECT(ReadFile("real.ini") == kAfter);
       return 0;
     }},
    {"LinkPlantedAtAFormerTemporaryNameIsNotFollowed",
     [] {
       WriteFile("t.ini", kBefore);
       WriteFile("victim", "v");
       // An editor that opened this fixed name for its temporary file would write through the link
       // into victim.
       fs::create_symlink("victim", "t.ini.tavsat-new");
       CHILD_EXPECT(ZYT_SetIniFileValue("t.ini", "A", "x", "22") == 5);
       CHILD_EXPECT(ReadFile("victim") == "v");
       CHILD_EXPECT(ReadFile("t.ini") == kAfter);
       return 0;
     }},
    {"FileInAFolderThatCannotBeWrittenIsEditedInPlace",
     [] {
       fs::create_directory("ro");
       WriteFile("ro/t.ini", kBefore);
       // Without write permission on the folder no temporary file can be made beside t.ini, though
       // t.ini itself can still be written.
       fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
       const std::int32_t rc = ZYT_SetIniFileValue("ro/t.ini", "A", "x", "22");
       // Given back before the checks, because a failed one returns at once and would leave a
       // folder that cannot be emptied.
       fs::permissions("ro", fs::perms::owner_all);
       CHILD_EXPECT(rc == 5);
       CHILD_EXPECT(ReadFile("ro/t.ini") == kAfter);
       return 0;
     }},
};

class IniEditorAccessTest : public ScratchTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(IniEditorAccessTest, HoldsForAUserWithoutPrivileges) {
  fs::permissions(dir_, fs::perms::all);  // the unprivileged user works in the test's folder
  const int line = scratch::RunUnprivileged(GetParam().body);
  // 125 is the helper's sign that the user could not be switched, so it must not be read as a line
  // number.
  if (line == 125) GTEST_SKIP() << "cannot switch to an unprivileged user here";
  EXPECT_EQ(line, 0) << "the expectation at line " << line << " failed";
}

INSTANTIATE_TEST_SUITE_P(Ini, IniEditorAccessTest, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

class IniEditorOwnerTest : public ScratchTest {};

TEST_F(IniEditorOwnerTest, EditByRootKeepsTheOwnerOfAUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can edit another user's file";
  WriteFile("t.ini", kBefore);
  ASSERT_EQ(chown("t.ini", 65534, 65534), 0);
  fs::permissions("t.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(ZYT_SetIniFileValue("t.ini", "A", "x", "22"), 5);
  struct stat st;
  ASSERT_EQ(stat("t.ini", &st), 0);
  // A file newly created by root would belong to root, and the user could lose access to it.
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile("t.ini"), kAfter);
}

}  // namespace
