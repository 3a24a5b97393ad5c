// The device's rules, through the library: what a sale must be, what may be
// cancelled and when, and which session numbers are taken.
#include "support/emulator_fixture.h"
#include "support/xpath_reader.h"

namespace {

// One way to spoil a good sale and the refusal it must bring. The struct holds bare pointers, so
// any text that is not a literal has to live as long as the table.
struct SaleCase {
  const char* what;
  const char* from;  // a piece of sale-one-item.xml
  const char* to;    // and what the case puts there
  const char* detail;
  const char* text;     // the reply's message after "Rejeição: "
  // Searched for as the start of what the log says after "em", so a path may stop early:
  // infCFe/det[1]/imposto/ICMS also matches a log line that names an element below it.
  const char* element;  // as the device log names it
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside SaleCase. Without it
// a failing case is printed as the raw bytes of its pointers.
void PrintTo(const SaleCase& c, std::ostream* os) { *os << c.what; }

// Nested(2) gives <a><a></a></a>. The elements are closed properly, so depth is the one thing a
// parser can object to.
std::string Nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<a>";
    close += "</a>";
  }
  return open + close;
}
// Takes the place of </pgto>, which is why it starts with that tag. It has to be defined above
// kSales: the table keeps its c_str(), and objects of one source file are constructed in the order
// of their definitions. Below the table, the pointer would be read from a string not yet
// constructed.
const std::string kDeepDocument = "</pgto><infAdic>" + Nested(300) + "</infAdic>";

// Each row makes one replacement, so the refusal can be put down to it. The amounts sit close to
// their limits: the item is 1.0000 x 15.90 = 15.90, so a discount of 16.00 leaves -0.10 and a
// payment of 15.89 is 0.01 short. The CPF of eleven ones has its own row because its check digits
// do add up: 54 x 10 and 65 x 10 both leave 1 when divided by 11.
const SaleCase kSales[] = {
    {"layout 0.06", "versaoDadosEnt=\"0.07\"", "versaoDadosEnt=\"0.06\"", "1004",
     "Versão do leiaute do arquivo de entrada do SAT não é válida", "infCFe@versaoDadosEnt"},
    {"software house of another association", "<CNPJ>16716114000172</CNPJ>", "<CNPJ>11222333000181</CNPJ>", "1224",
     "CNPJ da Software House inválido", "infCFe/ide/CNPJ"},
    {"another AC signature", "<signAC>SGR-SAT", "<signAC>OUTRO", "1455", "Assinatura do Aplicativo Comercial não é válida",
     "infCFe/ide/signAC"},
    {"issuer CNPJ with a wrong digit", "<CNPJ>08723218000186</CNPJ>", "<CNPJ>08723218000187</CNPJ>", "1207",
     "CNPJ do emitente inválido", "infCFe/emit/CNPJ"},
    {"issuer not the activated one", "<CNPJ>08723218000186</CNPJ>", "<CNPJ>11222333000181</CNPJ>", "1203",
     "Emitente não autorizado para uso do SAT", "infCFe/emit/CNPJ"},
    {"no IE", "<IE>562377111111</IE>", "<IE></IE>", "1229", "IE do emitente não informada", "infCFe/emit/IE"},
    {"another IE", "<IE>562377111111</IE>", "<IE>111111111119</IE>", "1230",
     "IE do emitente diferente da IE do contribuinte autorizado para uso do SAT", "infCFe/emit/IE"},
    {"item numbered 2 first", "nItem=\"1\"", "nItem=\"2\"", "1019", "Numeração dos itens não é sequencial crescente",
     "infCFe/det[1]@nItem"},
    {"no product code", "<cProd>7891000100103</cProd>", "<cProd/>", "1459", "Código do produto ou serviço em branco",
     "infCFe/det[1]/prod/cProd"},
    {"GTIN with a wrong digit", "<cProd>", "<cEAN>7891000100104</cEAN><cProd>", "1460", "GTIN do item (1) inválido",
     "infCFe/det[1]/prod/cEAN"},
    {"no description", "<xProd>Cafe torrado 500g</xProd>", "<xProd></xProd>", "1461",
     "Descrição do produto ou serviço em branco", "infCFe/det[1]/prod/xProd"},
    {"no NCM", "<NCM>09012100</NCM>", "", "1470", "NCM não informado", "infCFe/det[1]/prod/NCM"},
    {"CFOP of a purchase", "<CFOP>5102</CFOP>", "<CFOP>1102</CFOP>", "1462", "CFOP do item (1) inválido",
     "infCFe/det[1]/prod/CFOP"},
    {"no unit", "<uCom>UN</uCom>", "<uCom/>", "1463", "Unidade Comercial do produto ou serviço em branco",
     "infCFe/det[1]/prod/uCom"},
    {"quantity zero", "<qCom>1.0000</qCom>", "<qCom>0.0000</qCom>", "1464", "Quantidade Comercial do item (1) inválido",
     "infCFe/det[1]/prod/qCom"},
    {"quantity with five decimals", "<qCom>1.0000</qCom>", "<qCom>1.00000</qCom>", "1464",
     "Quantidade Comercial do item (1) inválido", "infCFe/det[1]/prod/qCom"},
    {"unit price with a comma", "<vUnCom>15.90</vUnCom>", "<vUnCom>15,90</vUnCom>", "1465",
     "Valor Unitário do item (1) inválido", "infCFe/det[1]/prod/vUnCom"},
    {"calculation rule X", "<indRegra>A</indRegra>", "<indRegra>X</indRegra>", "1467",
     "Regra de cálculo do Item (1) inválido (diferente de \"A\" e \"T\")", "infCFe/det[1]/prod/indRegra"},
    {"discount not a number", "</indRegra>", "</indRegra><vDesc>abc</vDesc>", "1468",
     "Valor do Desconto do item (1) inválido", "infCFe/det[1]/prod/vDesc"},
    {"discount above the item", "</indRegra>", "</indRegra><vDesc>16.00</vDesc>", "1998",
     "Não é possível gerar o cupom com os dados de entrada informados, pois resultam valores negativos",
     "infCFe/det[1]/prod/vDesc"},
    {"origin 9", "<Orig>0</Orig>", "<Orig>9</Orig>", "1471", "Origem da mercadoria do Item (1) inválido",
     "infCFe/det[1]/imposto/ICMS/Orig"},
    {"CSOSN 101", "<CSOSN>102</CSOSN>", "<CSOSN>101</CSOSN>", "1476",
     "Código de situação da operação - Simples Nacional - do Item (1) inválido (diferente de 102, 300 e 500)",
     "infCFe/det[1]/imposto/ICMS"},
    {"ICMS of the normal regime", "<ICMSSN102><Orig>0</Orig><CSOSN>102</CSOSN></ICMSSN102>",
     "<ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS></ICMS00>", "1476",
     "Código de situação da operação - Simples Nacional - do Item (1) inválido (diferente de 102, 300 e 500)",
     "infCFe/det[1]/imposto/ICMS"},
    {"PIS CST 01", "<PISSN><CST>49</CST></PISSN>", "<PISSN><CST>01</CST></PISSN>", "1487",
     "Código de Situação Tributária do PIS inválido (diferente de 49)", "infCFe/det[1]/imposto/PIS"},
    {"COFINS CST 01", "<COFINSSN><CST>49</CST></COFINSSN>", "<COFINSSN><CST>01</CST></COFINSSN>", "1499",
     "Código de Situação Tributária da COFINS Inválido (diferente de 49)", "infCFe/det[1]/imposto/COFINS"},
    {"buyer CPF with a wrong digit", "<dest/>", "<dest><CPF>11144477736</CPF></dest>", "1237",
     "CPF do destinatário inválido", "infCFe/dest/CPF"},
    {"buyer CPF of one repeated digit", "<dest/>", "<dest><CPF>11111111111</CPF></dest>", "1237",
     "CPF do destinatário inválido", "infCFe/dest/CPF"},
    {"buyer CNPJ with a wrong digit", "<dest/>", "<dest><CNPJ>11222333000182</CNPJ></dest>", "1235",
     "CNPJ do destinatário inválido", "infCFe/dest/CNPJ"},
    {"payment code 07", "<cMP>01</cMP>", "<cMP>07</cMP>", "1527", "Código do Meio de Pagamento inválido",
     "infCFe/pgto/MP[1]/cMP"},
    {"payment of nothing", "<vMP>20.00</vMP>", "<vMP>0.00</vMP>", "1528", "Valor do Meio de Pagamento inválido",
     "infCFe/pgto/MP[1]/vMP"},
    {"payments below the total", "<vMP>20.00</vMP>", "<vMP>15.89</vMP>", "1408",
     "Valor total do CF-e-SAT maior que o somatório dos valores de Meio de Pagamento empregados em seu pagamento",
     "infCFe/pgto"},
    {"no payment", "<MP><cMP>01</cMP><vMP>20.00</vMP></MP>", "", "1999", "Erro não identificado", "infCFe/pgto/MP"},
    {"malformed XML", "</infCFe>", "</infCF>", "1999", "Erro não identificado", "XML mal formado"},
    {"a repeated attribute", "<det nItem=\"1\">", "<det nItem=\"1\" nItem=\"2\">", "1999", "Erro não identificado",
     "XML mal formado"},
    {"a character XML forbids", "Cafe torrado", "Cafe\x01torrado", "1999", "Erro não identificado", "XML mal formado"},
    {"an undefined entity", "Cafe torrado", "Caf&eacute; torrado", "1999", "Erro não identificado", "XML mal formado"},
    {"a DTD", "<CFe>", "<!DOCTYPE CFe [<!ENTITY e \"x\">]><CFe>", "1999", "Erro não identificado",
     "XML mal formado (a DTD is not allowed)"},
    {"elements nested 300 deep", "</pgto>", kDeepDocument.c_str(), "1999", "Erro não identificado",
     "XML mal formado"},
    {"a Latin-1 document", "Cafe torrado", "Caf\xe9 torrado", "1999", "Erro não identificado",
     "documento fora da codificação UTF-8"},
};

// GoogleTest builds a new fixture for every row, so the cases share no fixture object and a row
// can be run by itself.
class SaleRuleTest : public EmulatorTest, public ::testing::WithParamInterface<SaleCase> {};

// Follows one fault to both places where it shows: the reply's detail and message, which the
// caller sees, and the device log, which names the element. A good sale after it proves that the
// refusal left no trace in the numbering.
TEST_P(SaleRuleTest, RefusalNamesTheRuleAndTheLogTheElement) {
  ActivateAndAssociate();
  const SaleCase& c = GetParam();
  const std::string sale = Replaced(Sample("sale-one-item.xml"), c.from, c.to);
  const std::vector<std::string> f = Fields(EnviarDadosVenda(NextSession(), K(), sale.c_str()));
  // A refused sale has six fields and an issued one twelve. The ASSERT stops the case here, before
  // the lines below index a reply of another shape.
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[1], "06010");
  EXPECT_EQ(f[2], c.detail);
  EXPECT_EQ(f[3], std::string("Rejeição: ") + c.text);
  EXPECT_NE(DeviceLog().find(std::string("rejeicao ") + c.detail + " em " + c.element), std::string::npos);
  // Nothing was issued: the next good sale has the first coupon number.
  const std::vector<std::string> good = Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()));
  ASSERT_EQ(good[1], "06000");
  // The key is CFe and 44 digits, with the coupon's number in the six that start at offset 34. A
  // refusal that used up a number would make this 000002.
  EXPECT_EQ(good[8].substr(34, 6), "000001");
}

INSTANTIATE_TEST_SUITE_P(Emulator, SaleRuleTest, ::testing::ValuesIn(kSales), [](const auto& info) {
  std::string name;
  // Test names may hold letters, digits and underscores, so "layout 0.06" becomes layout_0_06. Two
  // texts that differ just in punctuation would give the same name, which GoogleTest rejects. The
  // cast is needed because isalnum is undefined for a negative char.
  for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// What any XML parser takes is taken, and comes back in the CF-e as XML.
TEST_F(EmulatorTest, WellFormedVariantsOfASaleAreIssued) {
  ActivateAndAssociate();
  struct Case { const char* from; const char* to; const char* xProd; };
  // The character reference &#233; needs no declaration, unlike the &eacute; that kSales has
  // refused. The bare & of the CDATA section has to come back as &amp;, or the CF-e would not be
  // well-formed. The comment and the single quotes must leave the product's name as it was.
  const Case cases[] = {
      {"Cafe torrado", "Caf&#233; torrado", "<xProd>Café torrado 500g</xProd>"},
      {"Cafe torrado", "<![CDATA[Cafe & torrado]]>", "<xProd>Cafe &amp; torrado 500g</xProd>"},
      {"<ide>", "<!-- caixa 1 --><ide>", "<xProd>Cafe torrado 500g</xProd>"},
      {"<det nItem=\"1\">", "<det nItem='1'>", "<xProd>Cafe torrado 500g</xProd>"},
  };
  for (const Case& c : cases) {
    const std::string sale = Replaced(Sample("sale-one-item.xml"), c.from, c.to);
    const std::vector<std::string> f = Fields(EnviarDadosVenda(NextSession(), K(), sale.c_str()));
    ASSERT_EQ(f[1], "06000") << c.to << ": " << f[3];
    EXPECT_NE(Base64Decode(f[6]).find(c.xProd), std::string::npos) << c.to;
  }
}

// Every field of the CF-e either comes from the sale, from the device's
// parametrization of the shop, or from what the device computed.
TEST_F(EmulatorTest, IssuedSaleCarriesTheSaleTheShopAndTheFigures) {
  // Each --shop sets one field of the shop's registration as name=value. The empty xCpl= takes the
  // element out of the CF-e, which the count of 0 below checks.
  Restart({"--shop", "xNome=PADARIA DOIS IRMÃOS LTDA", "--shop", "xCpl=", "--shop", "nro=12-A"});
  ActivateAndAssociate();
  std::string sale = Replaced(Sample("sale-buyer-cpf.xml"), "</pgto>",
                              "</pgto><infAdic><infCpl>Obrigado, volte sempre &amp; boa semana</infCpl></infAdic>");
  // The discount separates three figures that would otherwise be equal or zero: products 30.27,
  // less 0.27, make a coupon of 30.00, and the payment of 30.27 then leaves 0.27 of change.
  sale = Replaced(sale, "<total/>", "<total><DescAcrEntr><vDescSubtot>0.27</vDescSubtot></DescAcrEntr></total>");
  const std::vector<std::string> f = Fields(EnviarDadosVenda(NextSession(), K(), sale.c_str()));
  ASSERT_EQ(f[1], "06000") << f[3];
  // The document is parsed instead of searched as text, so each value is checked at its own path,
  // and the &amp; sent in infCpl is compared as a plain &.
  const XPathReader cfe(Base64Decode(f[6]));
  ASSERT_TRUE(cfe.ok()) << Base64Decode(f[6]);
  // Values taken from f tie the document to the reply that carried it: the key in field 8, the
  // total in field 9 and the QR-code signature in field 11. The coupon's number and check digit
  // are cut from the key at offsets 34 and 46.
  const std::pair<const char*, std::string> fields[] = {
      {"/CFe/infCFe/@Id", f[8]},
      {"/CFe/infCFe/@versaoDadosEnt", "0.07"},
      {"//ide/CNPJ", "16716114000172"},
      {"//ide/signAC", "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"},
      {"//ide/numeroCaixa", "001"},
      {"//ide/mod", "59"},
      {"//ide/nCFe", f[8].substr(34, 6)},
      {"//ide/cDV", f[8].substr(46)},
      {"//ide/assinaturaQRCODE", f[11]},
      {"//emit/CNPJ", "08723218000186"},
      {"//emit/xNome", "PADARIA DOIS IRMÃOS LTDA"},
      {"//emit/xFant", "LOJA EMULADA"},
      {"//emit/enderEmit/xLgr", "RUA DAS FLORES"},
      {"//emit/enderEmit/nro", "12-A"},
      {"count(//emit/enderEmit/xCpl)", "0"},
      {"//emit/enderEmit/xBairro", "CENTRO"},
      {"//emit/enderEmit/xMun", "SAO PAULO"},
      {"//emit/enderEmit/CEP", "01001000"},
      {"//emit/IE", "562377111111"},
      {"//emit/IM", "123123"},
      {"//emit/indRatISSQN", "N"},
      {"//dest/CPF", "11144477735"},
      {"//dest/xNome", "Maria da Silva"},
      {"count(//det)", "2"},
      {"//det[2]/@nItem", "2"},
      {"//det[2]/prod/xProd", "Leite integral 1L"},
      {"//det[2]/prod/vProd", "14.37"},
      {"//det[2]/prod/vItem", "14.37"},
      {"//det[1]/imposto/ICMS/ICMSSN102/CSOSN", "102"},
      {"//total/ICMSTot/vProd", "30.27"},
      {"//total/vCFe", f[9]},
      {"//pgto/MP/cMP", "04"},
      {"//pgto/MP/vMP", "30.27"},
      {"//total/DescAcrEntr/vDescSubtot", "0.27"},
      {"//pgto/vTroco", "0.27"},
      {"//infAdic/infCpl", "Obrigado, volte sempre & boa semana"},
  };
  for (const auto& [path, expected] : fields) EXPECT_EQ(cfe(path), expected) << path;
  EXPECT_EQ(f[9], "30.00");
  // The cancellation names the same shop.
  const std::vector<std::string> c =
      Fields(CancelarUltimaVenda(NextSession(), K(), f[8].c_str(), CancellationOf(f[8]).c_str()));
  ASSERT_EQ(c[1], "07000") << c[3];
  const XPathReader canc(Base64Decode(c[6]));
  EXPECT_EQ(canc("//emit/xNome"), "PADARIA DOIS IRMÃOS LTDA");
  EXPECT_EQ(canc("//emit/enderEmit/CEP"), "01001000");
  // The cancellation was sent with an empty dest, so this CPF can come just from the sale that the
  // device kept.
  EXPECT_EQ(canc("//dest/CPF"), "11144477735");
}

// The reply has room for one detail, while the log takes a line for each fault. The wrong CFOP
// stands before the wrong payment code in the sale, so 1462 is the one replied and the first one
// logged.
TEST_F(EmulatorTest, SaleWithSeveralFaultsNamesTheFirstAndLogsEvery) {
  ActivateAndAssociate();
  std::string sale = Replaced(Sample("sale-one-item.xml"), "<CFOP>5102</CFOP>", "<CFOP>1102</CFOP>");
  sale = Replaced(sale, "<cMP>01</cMP>", "<cMP>07</cMP>");
  // This third change is no fault. It shows that the layout check accepts 0.08 as well as 0.07,
  // where kSales has 0.06 refused with 1004.
  sale = Replaced(sale, "versaoDadosEnt=\"0.07\"", "versaoDadosEnt=\"0.08\"");
  const std::vector<std::string> f = Fields(EnviarDadosVenda(NextSession(), K(), sale.c_str()));
  EXPECT_EQ(f[2], "1462");
  const std::string log = DeviceLog();
  const size_t cfop = log.find("rejeicao 1462 em infCFe/det[1]/prod/CFOP: CFOP do item (1) inválido");
  const size_t payment = log.find("rejeicao 1527 em infCFe/pgto/MP[1]/cMP");
  EXPECT_NE(cfop, std::string::npos) << log;
  EXPECT_NE(payment, std::string::npos) << log;
  EXPECT_LT(cfop, payment);
  EXPECT_EQ(log.find("rejeicao 1004"), std::string::npos) << "0.08 is a layout the device takes";
}

TEST_F(EmulatorTest, SaleOver1500KbIsRefusedBySize) {
  // The most detailed trace writes each 4 KB block of a sale with the rest of
  // the sale: seconds of a core for 1.5 MB, and a minute under qemu. The size
  // rule needs none of it.
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  ActivateAndAssociate();
  const std::string sale = Sample("sale-one-item.xml");
  struct Case { std::size_t size; const char* code; };
  // The limit itself is allowed: 1500 x 1024 = 1,536,000 bytes are issued, and one byte more is
  // refused with 06005.
  const Case cases[] = {{1500 * 1024 + 1, "06005"}, {1500 * 1024, "06000"}};
  // The blanks make up exactly what the sample lacks, since <pgto> is put back after them. A
  // sample of 1,000 bytes would get 1,535,000 blanks to reach the limit. The subtraction is
  // unsigned, so the sample has to be smaller than c.size.
  for (const Case& c : cases) {
    // Blanks between elements change nothing but the size.
    const std::string padded = Replaced(sale, "<pgto>", std::string(c.size - sale.size(), ' ') + "<pgto>");
    const std::vector<std::string> f = Fields(EnviarDadosVenda(NextSession(), K(), padded.c_str()));
    EXPECT_EQ(f[1], c.code) << c.size;
    if (f[1] == "06005") {
      EXPECT_EQ(f[3], "Tamanho do CF-e-SAT superior a 1.500KB");
    }
  }
}

TEST_F(EmulatorTest, EndToEndTestIsCheckedAsASale) {
  ActivateAndAssociate();
  const std::string sale = Replaced(Sample("sale-one-item.xml"), "<CFOP>5102</CFOP>", "<CFOP>1102</CFOP>");
  const std::vector<std::string> f = Fields(TesteFimAFim(NextSession(), K(), sale.c_str()));
  // The session number comes from NextSession, so the comparison starts at the field after it.
  // Comparing the whole rest also fixes the layout: four fields, with no "Rejeição: " before the
  // message and nothing after it. The extra parentheses around the expected vector keep the macro
  // from splitting it at its commas.
  EXPECT_EQ(std::vector<std::string>(f.begin() + 1, f.end()),
            (std::vector<std::string>{"09099", "Erro de validação do conteúdo.", "1462", "CFOP do item (1) inválido"}));
}

TEST_F(EmulatorTest, DeviceOfAnotherIeRefusesTheSamples) {
  // The samples carry 562377111111, so a device registered under another IE turns them down with
  // 1230. The same sale with the device's own IE is issued, which shows that nothing else in it
  // was at fault.
  Restart({"--ie", "111111111119"});
  ActivateAndAssociate();
  EXPECT_EQ(Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()))[2], "1230");
  const std::string sale = Replaced(Sample("sale-one-item.xml"), "<IE>562377111111</IE>", "<IE>111111111119</IE>");
  EXPECT_EQ(Fields(EnviarDadosVenda(NextSession(), K(), sale.c_str()))[1], "06000");
}

// A cancellation of the last sale, which had a CPF buyer, with one change.
struct CancelCase {
  const char* what;
  const char* from;
  const char* to;
  const char* detail;
};

// The order matters. The refused attempts come first, because the one that succeeds uses up the
// sale's cancellation and any later attempt would get 1218 whatever its own fault. That it still
// succeeds after them shows that a refusal leaves the sale open to cancellation.
TEST_F(EmulatorTest, CancellationOnlyOfTheLastSaleOnceAndOfItsOwnBuyer) {
  ActivateAndAssociate();
  // This sale is there to be overtaken: once the second one is issued, its key is genuine but no
  // longer the last, which the 1412 case needs.
  const std::string first = Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()))[8];
  const std::vector<std::string> sale = Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-buyer-cpf.xml").c_str()));
  ASSERT_EQ(sale[1], "06000");
  const std::string key = sale[8];
  // The other buyer's CPF has correct check digits, so the refusal is for the mismatch with the
  // sale and not for a malformed number. The CNPJ case sends the right CPF as well, so the CNPJ is
  // what is refused.
  const CancelCase cases[] = {
      {"software house", "<CNPJ>16716114000172</CNPJ>", "<CNPJ>11222333000181</CNPJ>", "1454"},
      {"signature", "<signAC>SGR-SAT", "<signAC>OUTRO", "1455"},
      {"another buyer CPF", "<dest/>", "<dest><CPF>52998224725</CPF></dest>", "1233"},
      {"a buyer CNPJ", "<dest/>", "<dest><CNPJ>11222333000181</CNPJ><CPF>11144477735</CPF></dest>", "1232"},
  };
  for (const CancelCase& c : cases) {
    const std::string xml = Replaced(CancellationOf(key), c.from, c.to);
    const std::vector<std::string> f = Fields(CancelarUltimaVenda(NextSession(), K(), key.c_str(), xml.c_str()));
    ASSERT_EQ(f.size(), 6u) << c.what;
    EXPECT_EQ(f[1], "07007") << c.what;
    EXPECT_EQ(f[2], c.detail) << c.what;
  }
  // With the sale's own buyer in dest this cancellation would be accepted, as the end of the test
  // confirms by sending it again. In the cases below just the key can be wrong.
  const std::string ownBuyer = Replaced(CancellationOf(key), "<dest/>", "<dest><CPF>11144477735</CPF></dest>");
  // key is the argument of the call and xml the document sent with it. They are separate because
  // the device compares them: a good key with a document that names another gets 1270.
  struct KeyCase { std::string key, xml; const char* detail; };
  // The second case raises the last digit of the key by one, with 9 going round to 0, so it always
  // differs from the right check digit. The last case uses the first sale's key in both places, so
  // that they agree and the refusal is about which sale it is.
  const KeyCase keys[] = {
      {"CFe123", ownBuyer, "1270"},
      {key.substr(0, 46) + static_cast<char>('0' + (key[46] - '0' + 1) % 10), ownBuyer, "1270"},  // check digit
      {key, Replaced(ownBuyer, key, first), "1270"},  // the XML names another key
      {first, Replaced(ownBuyer, key, first), "1412"},  // not the last sale
  };
  for (const KeyCase& c : keys)
    EXPECT_EQ(Fields(CancelarUltimaVenda(NextSession(), K(), c.key.c_str(), c.xml.c_str()))[2], c.detail) << c.key;

  // Client libraries send an empty dest: the device fills in the sale's buyer.
  const std::vector<std::string> f =
      Fields(CancelarUltimaVenda(NextSession(), K(), key.c_str(), CancellationOf(key).c_str()));
  // An accepted cancellation has twelve fields, like an issued sale. f[3] is printed on failure
  // because it holds the device's message.
  ASSERT_EQ(f.size(), 12u) << f[3];
  EXPECT_EQ(f[1], "07000");
  // The cancellation is a coupon with a key of its own, in field 8 and in Id, and it points to the
  // cancelled sale through chCanc.
  const std::string canc = Base64Decode(f[6]);
  EXPECT_NE(canc.find("<CFeCanc><infCFe Id=\"" + f[8] + "\" chCanc=\"" + key + "\""), std::string::npos);
  EXPECT_NE(canc.find("<dest><CPF>11144477735</CPF></dest>"), std::string::npos) << canc;
  EXPECT_EQ(f[9], "30.27");
  // Sends a document that differs from the accepted one just in its dest. 1218 tells that the sale
  // is cancelled already, a different answer from 1412 for a sale that is not the last.
  EXPECT_EQ(Fields(CancelarUltimaVenda(NextSession(), K(), key.c_str(), ownBuyer.c_str()))[2], "1218");
  // The last fiscal session is still the accepted cancellation: the refused repeat just before it
  // did not take its place.
  EXPECT_EQ(Fields(ConsultarUltimaSessaoFiscal(NextSession(), K()))[8], f[8]);
}

TEST_F(EmulatorTest, CancellationWithAnEmptyDestOfACnpjBuyerCarriesTheSalesCnpj) {
  ActivateAndAssociate();
  const std::string key = Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-buyer-cnpj.xml").c_str()))[8];
  const std::vector<std::string> f =
      Fields(CancelarUltimaVenda(NextSession(), K(), key.c_str(), CancellationOf(key).c_str()));
  // Here the empty dest has to be filled with a CNPJ element. A device that copied the buyer's
  // number under a fixed tag would pass the CPF test and fail this one.
  ASSERT_EQ(f[1], "07000") << f[2];
  EXPECT_NE(Base64Decode(f[6]).find("<dest><CNPJ>11222333000181</CNPJ></dest>"), std::string::npos);
}

TEST_F(EmulatorTest, CancellationWithinThirtyMinutesByTheDeviceClock) {
  ActivateAndAssociate();
  const std::string key = Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()))[8];
  struct Case { const char* offset; const char* code; const char* detail; };
  // Thirty minutes are 1800 s, so the cases stand a minute to either side: 31 minutes are refused
  // with 1210 and 29 accepted. The late case goes first, as an accepted cancellation would leave
  // nothing to cancel. The second leaves the test 60 s of running time before the limit.
  const Case cases[] = {{"1860", "07007", "1210"}, {"1740", "07000", "0000"}};
  for (const Case& c : cases) {
    // The sale was stamped without an offset, and the restart moves just the clock. The device
    // keeps its activation and its last sale, so the cancellation finds a sale that is now that
    // much older.
    Restart({"--clock-offset", c.offset});
    const std::vector<std::string> f =
        Fields(CancelarUltimaVenda(NextSession(), K(), key.c_str(), CancellationOf(key).c_str()));
    EXPECT_EQ(f[1], c.code) << c.offset << " s later: " << f[3];
    EXPECT_EQ(f[2], c.detail) << c.offset;
  }
}

// A device clock past January 2038 (400,000,000 s ahead): the sale's stamp
// and its key's year and month are of that time, on 32-bit builds too.
TEST_F(EmulatorTest, SaleIsStampedByADeviceClockPastTwentyThirtyEight) {
  ActivateAndAssociate();
  // A signed 32-bit count of seconds ends at 2,147,483,647, in January 2038. The offset of more
  // than twelve years carries the clock over that point, and a count that wrapped round would give
  // a year far in the past.
  Restart({"--clock-offset", "400000000"});
  const std::vector<std::string> f = Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()));
  ASSERT_EQ(f.size(), 12u) << f[3];
  const std::string& stamp = f[7];
  ASSERT_EQ(stamp.size(), 14u) << stamp;
  EXPECT_GE(std::stoi(stamp.substr(0, 4)), 2039) << stamp;
  // The key has its year and month as AAMM at offset 5, and the stamp has the same four digits at
  // offset 2: 20390215093000 gives 3902. Comparing the two keeps the test free of the day on which
  // it runs.
  EXPECT_EQ(f[8].substr(5, 4), stamp.substr(2, 4)) << f[8];
}

// The session numbers are written out instead of taken from NextSession, because the test counts
// how many lie between a number's first use and its return.
TEST_F(EmulatorTest, RepeatedSessionIsRefusedUntilAHundredOthersPassed) {
  ActivateAndAssociate();
  EXPECT_EQ(Fields(ConsultarSAT(500))[1], "08000");
  EXPECT_EQ(std::string(ConsultarSAT(500)), "000500|08097|Número de sessão inválido: repete uma das últimas 100 sessões.||");
  const std::string sale = Sample("sale-one-item.xml");
  const std::vector<std::string> first = Fields(EnviarDadosVenda(501, K(), sale.c_str()));
  // The same sale under the same number is neither issued again nor answered with the stored
  // reply: the device refuses it with 06097, in the six-field layout of a refused sale.
  const std::vector<std::string> again = Fields(EnviarDadosVenda(501, K(), sale.c_str()));
  ASSERT_EQ(again.size(), 6u);
  EXPECT_EQ(again[1], "06097");
  EXPECT_EQ(again[2], "0000");
  // The stored reply of the session is the sale's, not the refusal's.
  EXPECT_EQ(Fields(ConsultarNumeroSessao(502, K(), 501)), first);
  // A hundred new numbers, 600 to 699, push 500 out of the last hundred. Each is asserted, since
  // one refused query would leave the count short and make the next check fail for another reason.
  for (int s = 600; s < 700; ++s) ASSERT_EQ(Fields(ConsultarSAT(s))[1], "08000") << s;
  EXPECT_EQ(Fields(ConsultarSAT(500))[1], "08000");
  // Session 501 has now been followed by more than a hundred others as well, so its reply, found
  // earlier through session 502, is no longer kept and the answer is 11003.
  EXPECT_EQ(Fields(ConsultarNumeroSessao(701, K(), 501))[1], "11003");
}

}  // namespace
