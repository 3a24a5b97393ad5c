// The signature of the documents the emulator issues, checked by xmlsec1
// with the certificate the emulator hands out, as a client that verifies
// a CF-e does.
#include <filesystem>

#include "support/emulator_fixture.h"
#include "support/xpath_reader.h"

namespace {

// Each test starts with the emulator's certificate saved as the one trusted root, so a document
// passes only if its signature and that certificate belong together. Verify reuses the name
// signed.xml, so each call replaces the document before it.
class SignatureTest : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    // A skip raised in SetUp also keeps the test body from running, so a machine without the tool
    // reports a skip and not a failure.
    if (!std::filesystem::exists("/usr/bin/xmlsec1")) GTEST_SKIP() << "no xmlsec1 here: apt-get install xmlsec1";
    const auto [status, pem] = RunTool(TAVSAT_EMU_PATH, {"--certificate"});
    ASSERT_EQ(status, 0);
    ASSERT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u) << pem;
    WriteFile(dir_ + "/emulator.pem", pem);
  }
  // xmlsec1's verdict on a document: its exit status.
  int Verify(const std::string& xml) {
    WriteFile(dir_ + "/signed.xml", xml);
    // No DTD says which attribute is an ID, so --id-attr names Id of infCFe. Without it the
    // Reference URI "#CFe..." would resolve to nothing and even a good signature would fail.
    return RunTool("/usr/bin/xmlsec1", {"--verify", "--trusted-pem", dir_ + "/emulator.pem", "--id-attr:Id",
                                        "infCFe", dir_ + "/signed.xml"}).first;
  }
};

TEST_F(SignatureTest, SaleAndCancellationVerifyAndATouchedFieldDoesNot) {
  ActivateAndAssociate();
  // Characters that canonical XML writes escaped, in the signed text.
  const std::string sale = Replaced(Sample("sale-buyer-cpf.xml"), "</pgto>",
                                    "</pgto><infAdic><infCpl>Caf&#233; &amp; p&#xE3;o &lt;sempre&gt; \"bom\"</infCpl>"
                                    "</infAdic>");
  // Field 8 of this reply is the CF-e's Id: the cancellation below needs it, and the signature's
  // Reference must point to it.
  const std::vector<std::string> s = Fields(EnviarDadosVenda(NextSession(), K(), sale.c_str()));
  ASSERT_EQ(s[1], "06000") << s[3];
  const std::string cfe = Base64Decode(s[6]);
  const std::vector<std::string> c =
      Fields(CancelarUltimaVenda(NextSession(), K(), s[8].c_str(), CancellationOf(s[8]).c_str()));
  ASSERT_EQ(c[1], "07000") << c[3];
  const std::string canc = Base64Decode(c[6]);

  struct Case { const char* what; std::string xml; int status; };
  // Another total no longer matches the digest; another DigestValue also breaks the signature over
  // SignedInfo. Only zero against non-zero is compared, so the exact failure status of xmlsec1
  // does not matter.
  const Case cases[] = {
      {"the sale", cfe, 0},
      {"the cancellation", canc, 0},
      {"the sale with another total", Replaced(cfe, "<vCFe>30.27</vCFe>", "<vCFe>31.27</vCFe>"), 1},
      {"the sale with another digest", Replaced(cfe, "<DigestValue>", "<DigestValue>A"), 1},
  };
  for (const Case& k : cases) EXPECT_EQ(Verify(k.xml) == 0, k.status == 0) << k.what << ":\n" << k.xml;

  // The shape a device's signature has.
  const XPathReader doc(cfe);
  // The signature's elements are in a namespace, so the paths go by local-name(); a plain
  // //Signature would find nothing. 344 characters are the Base64 of a 256-byte signature, 86
  // groups of 4, so a line break inside the value would change the length.
  const std::pair<const char*, std::string> fields[] = {
      {"namespace-uri(/CFe/*[2])", "http://www.w3.org/2000/09/xmldsig#"},
      {"local-name(/CFe/*[2])", "Signature"},
      {"//*[local-name()='CanonicalizationMethod']/@Algorithm", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315"},
      {"//*[local-name()='SignatureMethod']/@Algorithm", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"},
      {"//*[local-name()='Reference']/@URI", "#" + s[8]},
      {"//*[local-name()='Transform'][1]/@Algorithm", "http://www.w3.org/2000/09/xmldsig#enveloped-signature"},
      {"//*[local-name()='Transform'][2]/@Algorithm", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315"},
      {"//*[local-name()='DigestMethod']/@Algorithm", "http://www.w3.org/2001/04/xmlenc#sha256"},
      {"string-length(//*[local-name()='SignatureValue'])", "344"},
      {"count(//*[local-name()='X509Certificate'])", "1"},
  };
  for (const auto& [path, expected] : fields) EXPECT_EQ(doc(path), expected) << path;
  EXPECT_EQ(doc("//infAdic/infCpl"), "Café & pão <sempre> \"bom\"");
}

}  // namespace
