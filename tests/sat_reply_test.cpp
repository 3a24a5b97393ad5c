// A reply read once: its code, detail and message, each field of its
// function's layout by name, and the CF-e of an issued coupon read with it.
#include "lib/core/sat_reply.h"
#include "lib/core/operational_status.h"
#include "support/coupon_fixture.h"
#include "support/emulator_fixture.h"
#include "support/test_env.h"

namespace {

// Three bars after the message leave fields 5 and 6 empty, so cfeBase64 lands in field 7, where
// the coupon is looked for. The key in field 9 is FixtureCoupon's default, so it agrees with the
// XML of an unchanged fixture.
std::string SaleReply(const std::string& cfeBase64, const std::string& code = "06000") {
  return "000123|" + code + "|0000|Emitido com sucesso.|||" + cfeBase64 +
         "|20261223181530|CFe35261208723218000186599000040190000015961409|10.00||c2ln";
}

// The status reply's own fields, LISTA_FINAL left out where asked.
std::string StatusReply(bool withListaFinal) {
  std::string r = "000007|10000|Resposta com Sucesso.|||900004019|DHCP|010.000.000.108|00:11:22:33:44:55|"
                  "255.255.255.000|010.000.000.001|008.008.008.008|008.008.004.004|CONECTADO|ALTO|4 GB|1 GB|"
                  "20261223181530|01.00.00|0.07|CFe35261208723218000186599000040190000015961409|"
                  "CFe35261208723218000186599000040190000015961409|";
  // The optional field brings its own bar, so leaving it out gives 27 fields instead of 28 and
  // moves each later one: DH_CFE goes from the 24th place to the 23rd.
  if (withListaFinal) r += "CFe35261208723218000186599000040190000025961408|";
  return r + "20261223181530|20261223170000|20260101|20310101|0";
}

struct Case {
  const char* what;
  std::string text;
  bool device;
  const char* code;
  const char* detail;
  const char* message;
  const char* function;  // whose layout
  std::vector<std::pair<const char*, const char*>> fields;
};

// The message has no fixed place: after a detail code it is field 4, as in 06010 with 1462,
// otherwise field 3, as in 08000. The code's family alone can't settle this, since the busy reply
// 10098 has a detail code where a normal status reply has its message. A code of no known function
// takes the ConsultarSAT layout; a text that is no device reply keeps its text and leaves the rest
// empty.
TEST(SatReplyTest, EachLayoutNamesItsFields) {
  const Case cases[] = {
      {"a sale refused, with its detail code", "000001|06010|1462|Rejeição: CFOP inválido|cd|aviso", true, "06010",
       "1462", "Rejeição: CFOP inválido", "EnviarDadosVenda", {{"cod", "cd"}, {"mensagemSEFAZ", "aviso"}}},
      {"the standard layout", "000002|08000|SAT em operação.||\r\n", true, "08000", "", "SAT em operação.",
       "ConsultarSAT", {{"cod", ""}, {"mensagemSEFAZ", ""}}},
      {"an activation's request", "000003|04006|CSR ICP-Brasil gerado.|||Q1NS", true, "04006", "",
       "CSR ICP-Brasil gerado.", "AtivarSAT", {{"CSR", "Q1NS"}}},
      {"an end-to-end test", "000004|09000|Emitido com sucesso|||PHg+|20261223181530|000042|CFe3526", true, "09000", "",
       "Emitido com sucesso", "TesteFimAFim", {{"numDocFiscal", "000042"}, {"chaveConsulta", "CFe3526"}}},
      {"a busy reply with a detail code of another function", "000005|10098|0000|SAT em processamento.||", true,
       "10098", "0000", "SAT em processamento.", "ConsultarStatusOperacional", {}},
      {"another maker's code, in the standard layout", "000006|99999|Comando desconhecido.||", true, "99999", "",
       "Comando desconhecido.", "ConsultarSAT", {}},
      {"the library's own failure", "SAT Erro[-01000]Win SAT Nao encontrado!!! L[2013] F[Communicate] ", false, "", "",
       "", nullptr, {}},
      {"no reply at all", "bom dia", false, "", "", "", nullptr, {}},
      {"a code that is no number", "000001|0600x|0000|x", false, "", "", "", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SatReply r = ReadSatReply(c.text);
    EXPECT_EQ(r.text, c.text);  // byte for byte, line ends and all
    EXPECT_EQ(r.device, c.device);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.detail, c.detail);
    EXPECT_EQ(r.message(), c.message);
    // EXPECT_STREQ takes two null pointers as equal, which is how the replies without a layout
    // pass.
    EXPECT_STREQ(r.function == nullptr ? nullptr : r.function->name, c.function);
    // In the standard layout's case the last field holds only the line end, which r.text keeps and
    // field() must leave out.
    for (const auto& [name, value] : c.fields) EXPECT_EQ(r.field(name), value) << name;
    EXPECT_EQ(r.document, nullptr);
  }
}

TEST(SatReplyTest, AnIssuedSaleCarriesItsCouponReadOnce) {
  FixtureCoupon sale;
  const SatReply r = ReadSatReply(SaleReply(Base64Encode(CfeXml(sale))));
  ASSERT_NE(r.coupon(), nullptr);
  EXPECT_EQ(r.coupon()->key, sale.key);
  EXPECT_EQ(r.document->xml, CfeXml(sale));
  EXPECT_EQ(r.field("valorTotalCFe"), "10.00");
  EXPECT_EQ(r.field("timeStamp"), "20261223181530");
  // A copy shares the document read, never reads it again.
  const SatReply copy = r;
  // Compared by address, so a second parse with equal content would fail here.
  EXPECT_EQ(copy.document.get(), r.document.get());
}

// Each text has the code 06000, yet gives no coupon. The first does have seven fields, but the
// seventh is empty, which counts as missing; the second holds a star, which is outside the Base64
// alphabet; the third decodes well but leaves its elements open.
TEST(SatReplyTest, AnIssuedReplyWithoutItsCouponSaysWhy) {
  const struct {
    const char* what;
    std::string text;
    SatReply::Fault fault;
    const char* why;
  } cases[] = {
      {"no CF-e field", "000123|06000|0000|Emitido.|||", SatReply::Fault::kNoDocument,
       "reply 06000 without the CF-e field (field 7)"},
      {"no Base64", SaleReply("PE*ZT4="), SatReply::Fault::kNotBase64, "the CF-e field (field 7) is not Base64"},
      {"no XML", SaleReply(Base64Encode("<CFe><infCFe>")), SatReply::Fault::kUnreadable, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SatReply r = ReadSatReply(c.text);
    // issued() stays true without a coupon, so code that needs the CF-e must test coupon() for
    // null itself.
    EXPECT_TRUE(r.issued());
    EXPECT_EQ(r.coupon(), nullptr);
    EXPECT_EQ(r.documentFault, c.fault);
    if (c.why != nullptr) EXPECT_EQ(WhyNoCoupon(r), c.why);
    else EXPECT_FALSE(WhyNoCoupon(r).empty());
  }
}

TEST(SatReplyTest, StatusIsReadWithOrWithoutListaFinal) {
  for (bool withListaFinal : {true, false}) {
    SCOPED_TRACE(withListaFinal ? "with LISTA_FINAL" : "without LISTA_FINAL");
    OperationalStatus st;
    std::string why;
    ASSERT_TRUE(ReadOperationalStatus(ReadSatReply(StatusReply(withListaFinal)), &st, &why)) << why;
    EXPECT_EQ(st.at("NSERIE"), "900004019");
    EXPECT_EQ(st.at("ESTADO_OPERACAO"), "0");
    EXPECT_EQ(st.at("DH_CFE"), "20261223181530");
    // Without the field, its name still reads as empty and must not pick up the value that
    // follows.
    EXPECT_EQ(st.at("LISTA_FINAL"), withListaFinal ? "CFe35261208723218000186599000040190000025961408" : "");
    EXPECT_EQ(st.fields.count("mensagem"), 0u);
  }
  OperationalStatus st;
  std::string why;
  EXPECT_FALSE(ReadOperationalStatus(ReadSatReply("000007|10000|Resposta com Sucesso.|||900004019"), &st, &why));
  EXPECT_EQ(why, "a status reply of 6 fields, not 28");
  // This reply is short too, with five fields, but the reason names the code: a refusal is told
  // ahead of a wrong field count.
  EXPECT_FALSE(ReadOperationalStatus(ReadSatReply("000007|10001|Código de ativação inválido.||"), &st, &why));
  EXPECT_EQ(why, "the device answered 10001 (Código de ativação inválido.)");
}

}  // namespace
