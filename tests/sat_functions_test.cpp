// The tools' one table of the functions: each row linked to this project's
// own library, served by the hub where it is the device's, and found again by
// its return codes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lib/core/sat_functions.h"
#include "lib/core/sat_library.h"

namespace {

TEST(SatFunctionTableTest, EachRowIsLinkedServedAndFoundByItsCodes) {
  const SatLibrary linked = LinkedSatLibrary();
  std::set<std::string> routes;
  for (const SatFunction& f : SatFunctions()) {
    SCOPED_TRACE(f.name);
    EXPECT_NE(linked.entries[f.index].address, nullptr);
    EXPECT_TRUE(routes.insert(f.route).second);
    const bool device = std::string(f.name) != "VersaoDllTavSAT";
    EXPECT_EQ(HubServes(f), device);
    if (device) {
      EXPECT_EQ(SatFunctionOfCode(f.codeFamily + "00"), &f);
    }
  }
  EXPECT_TRUE(MissingSatFunctions(linked).empty());
  EXPECT_EQ(SatFunctionOfCode("99999"), nullptr);
  EXPECT_EQ(AdminFunctionNames(),
            "AtivarSAT, ConfigurarInterfaceDeRede, AtualizarSoftwareSAT, BloquearSAT and TrocarCodigoDeAtivacao");
}

}  // namespace
