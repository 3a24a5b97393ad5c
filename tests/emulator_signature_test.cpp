// The signature of the documents the emulator issues, checked by xmlsec1
// with the certificate the emulator hands out, as a client that verifies
// a CF-e does.
#include <filesystem>

#include "support/emulator_fixture.h"
#include "support/xpath_reader.h"

namespace {

class SignatureTest : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    if (!std::filesystem::exists("/usr/bin/xmlsec1")) GTEST_SKIP() << "no xmlsec1 here: apt-get install xmlsec1";
    const auto [status, pem] = RunTool(TAVSAT_EMU_PATH, {"--certificate"});
    ASSERT_EQ(status, 0);
    ASSERT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u) << pem;
    WriteFile(dir_ + "/emulator.pem", pem);
  }
  // xmlsec1's verdict on a document: its exit status.
  int Verify(const std::string& xml, const std::string& authority = "emulator.pem") {
    WriteFile(dir_ + "/signed.xml", xml);
    return RunTool("/usr/bin/xmlsec1", {"--verify", "--trusted-pem", dir_ + "/" + authority, "--id-attr:Id",
                                        "infCFe", dir_ + "/signed.xml"}).first;
  }
  // The signer's certificate a document carries, as PEM in device.pem.
  static std::string SignerPem(const std::string& xml) {
    const std::string open = "<X509Certificate>", close = "</X509Certificate>";
    const std::size_t at = xml.find(open) + open.size();
    const std::string pem = "-----BEGIN CERTIFICATE-----\n" + xml.substr(at, xml.find(close) - at) + "\n-----END CERTIFICATE-----\n";
    WriteFile("device.pem", pem);
    return pem;
  }
  static std::string OpenSsl(const std::vector<std::string>& args) { return RunToolWithErrors("/usr/bin/openssl", args).second; }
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

// Activated, a device has a certificate of its own of the emulator's
// authority for the shop and the device: its coupons chain to that
// authority, and its status gives that certificate's dates.
TEST_F(SignatureTest, AnActivatedDeviceSignsWithACertificateOfItsOwn) {
  ActivateAndAssociate();
  const std::vector<std::string> s = Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()));
  ASSERT_EQ(s[1], "06000") << s[3];
  SignerPem(Base64Decode(s[6]));
  EXPECT_NE(OpenSsl({"verify", "-CAfile", "emulator.pem", "device.pem"}).find("device.pem: OK"), std::string::npos);
  const std::string subject = OpenSsl({"x509", "-in", "device.pem", "-noout", "-subject", "-nameopt", "RFC2253"});
  EXPECT_NE(subject.find("serialNumber=900004019,CN=LOJA EMULADA LTDA:08723218000186,C=BR"), std::string::npos) << subject;
  const std::vector<std::string> st = Fields(ConsultarStatusOperacional(NextSession(), K()));
  ASSERT_EQ(st.size(), 28u);
  const std::string ends = OpenSsl({"x509", "-in", "device.pem", "-noout", "-enddate", "-dateopt", "iso_8601"});
  EXPECT_NE(ends.find("notAfter=" + st[26].substr(0, 4) + "-" + st[26].substr(4, 2) + "-" + st[26].substr(6, 2)), std::string::npos)
      << ends << " for CERT_VENCIMENTO " << st[26];
  // Another activation is another device, with another certificate.
  std::filesystem::remove(dir_ + "/state.txt");
  Restart();
  ActivateAndAssociate();
  const std::vector<std::string> other = Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()));
  ASSERT_EQ(other[1], "06000");
  EXPECT_NE(SignerPem(Base64Decode(other[6])), SignerPem(Base64Decode(s[6])));
}

// AtivarSAT's subComando 2: the device asks for an ICP-Brasil certificate of
// its key, and is activated once ComunicarCertificadoICPBRASIL brings it.
TEST_F(SignatureTest, ADeviceAsksForAnIcpBrasilCertificateAndSignsWithTheOneItIsSent) {
  const std::vector<std::string> a = Fields(AtivarSAT(1, 2, K(), "08723218000186", 35));
  ASSERT_EQ(a[1], "04006");
  ASSERT_EQ(a.size(), 6u);
  WriteFile("request.csr", Base64Decode(a[5]));
  const std::string request = OpenSsl({"req", "-in", "request.csr", "-verify", "-noout", "-subject", "-nameopt", "RFC2253"});
  EXPECT_NE(request.find("verify OK"), std::string::npos) << request;
  EXPECT_NE(request.find("serialNumber=900004019,CN=LOJA EMULADA LTDA:08723218000186,C=BR"), std::string::npos) << request;
  // Not activated until then.
  EXPECT_EQ(Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()))[1], "06002");
  // A certificate of another key is refused, and so is a wrong code.
  OpenSsl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out", "other.pem", "-days", "30", "-subj",
           "/CN=OTHER"});
  EXPECT_EQ(Fields(ComunicarCertificadoICPBRASIL(NextSession(), K(), ReadFile("other.pem").c_str()))[1], "05002");
  const std::string icp = IcpCertificateFor(a[5]);
  ASSERT_FALSE(icp.empty());
  EXPECT_EQ(Fields(ComunicarCertificadoICPBRASIL(NextSession(), "wrongcode", icp.c_str()))[1], "05001");
  EXPECT_EQ(Fields(ComunicarCertificadoICPBRASIL(NextSession(), K(), icp.c_str()))[1], "05000");
  ASSERT_EQ(Fields(AssociarAssinatura(NextSession(), K(), kCnpjs.c_str(), kSign.c_str()))[1], "13000");
  const std::vector<std::string> s = Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()));
  ASSERT_EQ(s[1], "06000") << s[3];
  const std::string cfe = Base64Decode(s[6]);
  // The very certificate it was sent, which chains to the ICP-Brasil authority and not to the emulator's.
  std::string der64;
  for (const std::string& line : {icp.substr(icp.find('\n') + 1, icp.find("-----END") - icp.find('\n') - 1)})
    for (char ch : line)
      if (ch != '\n') der64 += ch;
  EXPECT_NE(cfe.find("<X509Certificate>" + der64 + "</X509Certificate>"), std::string::npos) << cfe;
  EXPECT_EQ(Verify(cfe, "icp-authority.pem"), 0);
  EXPECT_NE(Verify(cfe, "emulator.pem"), 0);
}

}  // namespace
