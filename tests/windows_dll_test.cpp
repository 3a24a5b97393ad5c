// The Windows DLLs as the cross builds leave them: the seventeen plain names
// in each export table, and nothing but system DLLs in each import table.
#include <cstdio>
#include <cstring>

#include "support/test_env.h"

namespace {

// Sets, so neither the order of objdump's lines nor a repeated name affects the comparison.
struct PeTables {
  std::set<std::string> exports;
  std::set<std::string> imports;
};

// If objdump cannot be run, both sets come back empty, and the test then fails instead of passing
// unchecked.
PeTables ReadTables(const std::string& objdump, const std::string& dll) {
  PeTables t;
  FILE* p = popen((objdump + " -p " + dll + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return t;
  char line[512];
  bool inNames = false;
  while (std::fgets(line, sizeof line, p)) {
    char name[400];
    if (std::sscanf(line, " DLL Name: %399s", name) == 1) t.imports.insert(name);
    if (std::strstr(line, "[Ordinal/Name Pointer] Table") != nullptr) {
      inNames = true;
    } else if (inNames && std::sscanf(line, " [%*d] %399s", name) == 1) {
      // The ordinal is read but not stored, so sscanf returns 1 once the name is read: "[   3]
      // BloquearSAT" gives BloquearSAT.
      t.exports.insert(name);
    } else if (inNames) {
      // The first line of another shape ends the table, so bracketed lines in later sections are
      // not taken for exports.
      inNames = false;
    }
  }
  pclose(p);
  return t;
}

struct DllCase {
  const char* name;
  std::string path;
  const char* objdump;
};

// Makes GoogleTest show the case by name instead of dumping the bytes of the struct.
void PrintTo(const DllCase& c, std::ostream* os) { *os << c.name; }

class WindowsDllTest : public ::testing::TestWithParam<DllCase> {};

// The two 32-bit DLLs share a file name and differ by folder. Each name becomes part of a test
// name, so it may hold only letters and digits.
const DllCase kDlls[] = {
    {"Win64", std::string(TAVSAT_WIN_BUILD) + "/TAVSAT64.dll", "x86_64-w64-mingw32-objdump"},
    {"Win32Stdcall", std::string(TAVSAT_WIN32_BUILD) + "/stdcall/TAVSAT32.dll", "i686-w64-mingw32-objdump"},
    {"Win32Cdecl", std::string(TAVSAT_WIN32_BUILD) + "/cdecl/TAVSAT32.dll", "i686-w64-mingw32-objdump"},
};

TEST_P(WindowsDllTest, ExportsTheSeventeenPlainNamesAndImportsOnlySystemDlls) {
  const DllCase& c = GetParam();
  plat::FileStatus st{};
  if (std::string(TAVSAT_WIN_BUILD).empty() || !plat::Stat(c.path.c_str(), &st))
    GTEST_SKIP() << "no " << c.path << " here: `make build-win build-win32`";
  const PeTables t = ReadTables(c.objdump, c.path);
  // Equality catches extra names as well as missing ones. A stdcall export left decorated, such as
  // AtivarSAT@20 for its five 4-byte parameters, would fail here.
  EXPECT_EQ(t.exports, ExportedNames());
  // The comparison is case-sensitive, so the names must be spelled as the import tables spell
  // them.
  const std::set<std::string> system = {"KERNEL32.dll", "msvcrt.dll", "ADVAPI32.dll",
                                        "SETUPAPI.dll", "SHELL32.dll", "USER32.dll"};
  // Without this, an empty set would pass the loop below with nothing checked.
  ASSERT_FALSE(t.imports.empty());
  for (const std::string& name : t.imports) EXPECT_EQ(system.count(name), 1u) << name << " is not a system DLL";
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsDllTest, ::testing::ValuesIn(kDlls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
