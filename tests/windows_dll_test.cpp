// TAVSAT64.dll as the cross build leaves it: the seventeen plain names in its
// export table, and nothing but system DLLs in its import table.
#include <cstdio>
#include <cstring>

#include "support/test_env.h"

namespace {

struct PeTables {
  std::set<std::string> exports;
  std::set<std::string> imports;
};

PeTables ReadTables(const std::string& dll) {
  PeTables t;
  FILE* p = popen(("x86_64-w64-mingw32-objdump -p " + dll + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return t;
  char line[512];
  bool inNames = false;
  while (std::fgets(line, sizeof line, p)) {
    char name[400];
    if (std::sscanf(line, " DLL Name: %399s", name) == 1) t.imports.insert(name);
    if (std::strstr(line, "[Ordinal/Name Pointer] Table") != nullptr) {
      inNames = true;
    } else if (inNames && std::sscanf(line, " [%*d] %399s", name) == 1) {
      t.exports.insert(name);
    } else if (inNames) {
      inNames = false;
    }
  }
  pclose(p);
  return t;
}

TEST(WindowsDllTest, ExportsTheSeventeenNamesAndImportsOnlySystemDlls) {
  const std::string dll = std::string(TAVSAT_WIN_BUILD) + "/TAVSAT64.dll";
  plat::FileStatus st{};
  if (std::string(TAVSAT_WIN_BUILD).empty() || !plat::Stat(dll.c_str(), &st))
    GTEST_SKIP() << "no Windows build here: `make build-win`";
  const PeTables t = ReadTables(dll);
  EXPECT_EQ(t.exports, ExportedNames());
  const std::set<std::string> system = {"KERNEL32.dll", "msvcrt.dll", "ADVAPI32.dll",
                                        "SETUPAPI.dll", "SHELL32.dll", "USER32.dll"};
  ASSERT_FALSE(t.imports.empty());
  for (const std::string& name : t.imports) EXPECT_EQ(system.count(name), 1u) << name << " is not a system DLL";
}

}  // namespace
