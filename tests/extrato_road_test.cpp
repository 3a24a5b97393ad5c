// The whole road of a receipt: a sale and its cancellation through the
// library and the emulator, archived, and their receipts printed from the
// archive files; the QR code decoded from the PNG holds the reply's fields.
#include <filesystem>

#include "support/emulator_fixture.h"

namespace {

TEST_F(EmulatorTest, ReceiptsComeFromTheArchivedSaleAndCancellation) {
  const std::string cupons = dir_ + "/cupons";
  ArchiveInto(cupons);
  ActivateAndAssociate();
  const std::vector<std::string> sale =
      Fields(EnviarDadosVenda(NextSession(), kCode.c_str(), Sample("sale-buyer-cpf.xml").c_str()));
  ASSERT_EQ(sale[1], "06000");
  const std::string key = sale[8];
  ASSERT_EQ(Fields(CancelarUltimaVenda(NextSession(), kCode.c_str(), key.c_str(), CancellationOf(key).c_str()))[1], "07000");
  std::string saleFile, cancFile;
  for (const std::string& f : plat::ListFolder(cupons.c_str(), ".sat"))
    (f.rfind("venda-", 0) == 0 ? saleFile : cancFile) = cupons + "/" + f;
  ASSERT_FALSE(saleFile.empty() || cancFile.empty());

  ASSERT_EQ(RunTool(TAVSAT_EXTRATO_PATH, {"--out", dir_ + "/venda.txt", saleFile}).first, 0);
  const std::string text = ReadFile(dir_ + "/venda.txt");
  EXPECT_NE(text.find("Razão Social/Nome: Maria da Silva"), std::string::npos) << text;
  EXPECT_NE(text.find(key.substr(3, 4) + " " + key.substr(7, 4)), std::string::npos) << text;
  ASSERT_EQ(RunTool(TAVSAT_EXTRATO_PATH, {"--out", dir_ + "/canc.txt", "--sale", saleFile, cancFile}).first, 0);
  EXPECT_NE(ReadFile(dir_ + "/canc.txt").find("CANCELAMENTO"), std::string::npos);

  if (!std::filesystem::exists("/usr/bin/zbarimg")) GTEST_SKIP() << "no zbarimg here: apt-get install zbar-tools";
  ASSERT_EQ(RunTool(TAVSAT_EXTRATO_PATH, {"--format", "png", "--out", dir_ + "/venda.png", saleFile}).first, 0);
  const auto [zbar, codes] =
      RunTool("/usr/bin/zbarimg", {"-q", "--raw", "-Sdisable", "-Sqrcode.enable", dir_ + "/venda.png"});
  ASSERT_EQ(zbar, 0);
  // key | date and time of issue | total | buyer | the QR signature: the reply's own fields.
  EXPECT_EQ(codes, key.substr(3) + "|" + sale[7] + "|" + sale[9] + "|" + sale[10] + "|" + sale[11] + "\n");
}

}  // namespace
