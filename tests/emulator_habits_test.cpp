// Habits of real devices that tavsat-emu shows on request, as a caller of
// the library meets them: busy replies, another session's reply first, Base64
// in lines, Windows-1252 texts, the smaller quirks and the device clock.
#include "support/emulator_fixture.h"

namespace {

// The two busy replies are spent by the first two commands, whichever function sends them, so the
// query and the sale meet one each. The test does not activate the device, which is why the
// retried sale is expected to end in 06002. What counts is that the retry gets neither 06098
// (busy) nor 06097 (repeated session).
TEST_F(EmulatorTest, BusyDeviceAnswersInEachFunctionsLayoutAndTakesTheRetry) {
  Restart({"--busy", "2"});
  const std::string sale = Sample("sale-one-item.xml");
  // The query's busy reply goes from the code straight to the message, while the sale's has a
  // detail field, 0000, between them. Comparing the whole string pins that difference.
  EXPECT_EQ(std::string(ConsultarSAT(1)), "000001|08098|SAT em processamento. Tente novamente.||");
  EXPECT_EQ(std::string(EnviarDadosVenda(2, K(), sale.c_str())),
            "000002|06098|0000|SAT em processamento. Tente novamente.||");
  // The busy replies kept no session: the same numbers are taken now.
  EXPECT_EQ(Fields(ConsultarSAT(1))[1], "08000");
  EXPECT_EQ(Fields(EnviarDadosVenda(2, K(), sale.c_str()))[1], "06002");
}

TEST_F(EmulatorTest, BusyDetailQuirkGivesEveryBusyReplySixFields) {
  Restart({"--busy", "1", "--quirks", "busy-detail"});
  // The same query without the quirk splits into five fields. The quirk adds 0000 after the code,
  // so the reply takes the sale's layout. The session comes back padded to six digits, 5877 as
  // 005877.
  EXPECT_EQ(std::string(ConsultarSAT(5877)), "005877|08098|0000|SAT em processamento. Tente novamente.||");
}

TEST_F(EmulatorTest, BusyForAWhileAfterEachSale) {
  Restart({"--busy-for", "400"});
  ActivateAndAssociate();
  ASSERT_EQ(Fields(EnviarDadosVenda(3, K(), Sample("sale-one-item.xml").c_str()))[1], "06000");
  // The query has to arrive within the 400 ms that follow the sale, so nothing slow may be put
  // between the two calls. The poll below repeats session 4 on purpose: had the busy reply
  // recorded it, the retries would get 08097.
  EXPECT_EQ(Fields(ConsultarSAT(4))[1], "08098");
  // A busy reply leaves its session free for the retry.
  EXPECT_TRUE(WaitUntil([] { return Fields(ConsultarSAT(4))[1] == "08000"; }, 3000));
}

TEST_F(EmulatorTest, StaleReplyBeforeEachReplyIsPassedOverByTheLibrary) {
  Restart({"--stale-reply"});
  ActivateAndAssociate();
  EXPECT_EQ(std::string(ConsultarSAT(3)), "000003|08000|SAT em operação.||");
  // The right answer alone would also come from a device that sent no stale frame. The trace line
  // proves that a frame of session 2 came first and that the library read past it while waiting
  // for session 3.
  EXPECT_NE(TraceLogText().find("Rcvd Session[000002] Expected Session[000003]: reply of another session, skipped"),
            std::string::npos);
}

// The stale frame answers ConsultarNumeroSessao by its session, and leaves
// the device's own reply unread: the device gives it up at the next command.
TEST_F(EmulatorTest, StaleReplyLeavesEveryCallOfASequenceRight) {
  Restart({"--stale-reply"});
  ActivateAndAssociate();
  EXPECT_EQ(std::string(ConsultarUltimaSessaoFiscal(3, K())), "000003|19003|Não existe sessão fiscal.||");
  EXPECT_EQ(std::string(ConsultarSAT(4)), "000004|08000|SAT em operação.||");
  // Session 5 has to come directly before the ConsultarNumeroSessao that asks for it. The stale
  // frame sent ahead of that call's own reply is then session 5's, the very session the caller
  // wants.
  EXPECT_EQ(std::string(ConsultarSAT(5)), "000005|08000|SAT em operação.||");
  EXPECT_EQ(std::string(ConsultarNumeroSessao(6, K(), 5)), "000005|08000|SAT em operação.||");
  // Two more queries follow because an unread reply could shift the later ones by one: call 7
  // would return the reply left from call 6, and call 8 that of call 7.
  EXPECT_EQ(std::string(ConsultarSAT(7)), "000007|08000|SAT em operação.||");
  EXPECT_EQ(std::string(ConsultarSAT(8)), "000008|08000|SAT em operação.||");
}

TEST_F(EmulatorTest, CrlfBase64BreaksDocumentsAndLogsIntoLines) {
  Restart({"--crlf-base64"});
  ActivateAndAssociate();
  const std::vector<std::string> sale = Fields(EnviarDadosVenda(3, K(), Sample("sale-one-item.xml").c_str()));
  const std::string log = Fields(ExtrairLogs(4, K()))[5];
  for (const std::string& b64 : {sale[6], log}) {
    ASSERT_NE(b64.find("\r\n"), std::string::npos);
    std::string joined;
    // Walks the lines and joins them without their breaks. The min turns npos into the text's size
    // on the last line. With 100 Base64 characters the text is 76 + 2 + 24 = 102 long: at goes 0,
    // 78, 104, and the loop ends.
    for (size_t at = 0; at < b64.size();) {
      const size_t end = std::min(b64.find("\r\n", at), b64.size());
      EXPECT_LE(end - at, 76u);
      joined += b64.substr(at, end - at);
      at = end + 2;
    }
    // Base64 comes in groups of four characters, so a joined length that is no multiple of four
    // would mean that the line breaking dropped or added some.
    EXPECT_EQ(joined.size() % 4, 0u);
    EXPECT_FALSE(Base64Decode(joined).empty());
  }
  EXPECT_EQ(sale[11].find('\r'), std::string::npos) << "the QR-code signature stays one line";
}

TEST_F(EmulatorTest, Cp1252MessagesWhileTheDocumentStaysUtf8) {
  Restart({"--encoding", "cp1252"});
  ActivateAndAssociate();
  // In Windows-1252 ç and ã are the single bytes E7 and E3, where UTF-8 needs two bytes for each.
  EXPECT_EQ(std::string(ConsultarSAT(3)), "000003|08000|SAT em opera\xe7\xe3o.||");
  const std::string sale = Replaced(Sample("sale-one-item.xml"), "Cafe torrado", "Café torrado");
  const std::vector<std::string> f = Fields(EnviarDadosVenda(4, K(), sale.c_str()));
  // The literal is split after \xfa because a hex escape takes every hex digit that follows: the d
  // of "do" would become part of it.
  EXPECT_EQ(f[3], "Emitido com sucesso + conte\xfa" "do notas.");
  EXPECT_NE(Base64Decode(f[6]).find("Caf\xc3\xa9 torrado"), std::string::npos);
}

// The status's fields of the link to the tax office: the coupons waiting to be
// sent (kept across a restart), the last contact and the certificate.
// Started with --pending on a copy of a day that issued coupons already: the
// device's last coupons wait, and the next one issued joins them.
TEST_F(EmulatorTest, PendingOnADeviceThatIssuedCouponsMakesItsLastOnesWait) {
  ActivateAndAssociate();
  std::vector<std::string> keys;
  // Field 8 of an issued sale is its key. Four are kept so that the two that should wait, keys[2]
  // and keys[3], can be told from the older ones.
  for (int i = 0; i < 4; ++i) keys.push_back(Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()))[8]);
  Restart({"--pending", "2"});
  constexpr size_t kInicial = 21, kFinal = 22;
  std::vector<std::string> s = Fields(ConsultarStatusOperacional(NextSession(), K()));
  EXPECT_EQ(s[kInicial], keys[2].substr(3));
  EXPECT_EQ(s[kFinal], keys[3].substr(3));
  // With the fifth sale the list moves on instead of growing: it now runs from keys[3] to keys[4],
  // still two coupons. substr(3) drops the key's prefix, which the status leaves out.
  keys.push_back(Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()))[8]);
  s = Fields(ConsultarStatusOperacional(NextSession(), K()));
  EXPECT_EQ(s[kInicial], keys[3].substr(3));
  EXPECT_EQ(s[kFinal], keys[4].substr(3));
}

TEST_F(EmulatorTest, CouponsWaitingToBeSentAreNamedByTheListsUntilTesteFimAFim) {
  Restart({"--pending", "2", "--last-contact", "2026-12-01 08:30:00", "--cert-expiry", "20270115"});
  ActivateAndAssociate();
  auto status = [&] { return Fields(ConsultarStatusOperacional(NextSession(), K())); };
  constexpr size_t kInicial = 21, kFinal = 22, kUltima = 24, kVencimento = 26, kAtual = 17;
  std::vector<std::string> s = status();
  ASSERT_EQ(s.size(), 28u);
  EXPECT_EQ(s[kInicial] + s[kFinal], "");
  EXPECT_EQ(s[kUltima], "20261201083000");
  EXPECT_EQ(s[kVencimento], "20270115");
  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) keys.push_back(Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()))[8]);
  s = status();
  EXPECT_EQ(s[kInicial], keys[1].substr(3));
  EXPECT_EQ(s[kFinal], keys[2].substr(3));
  Restart();
  s = status();
  EXPECT_EQ(s[kInicial], keys[1].substr(3));
  EXPECT_EQ(s[kUltima], "20261201083000");
  // The certificate it was issued keeps its expiry.
  EXPECT_EQ(s[kVencimento], "20270115");
  ASSERT_EQ(Fields(TesteFimAFim(NextSession(), K(), Sample("sale-one-item.xml").c_str()))[1], "09000");
  s = status();
  EXPECT_EQ(s[kInicial] + s[kFinal], "");
  EXPECT_EQ(s[kUltima].substr(0, 10), s[kAtual].substr(0, 10));
  ASSERT_EQ(Fields(EnviarDadosVenda(NextSession(), K(), Sample("sale-one-item.xml").c_str()))[1], "06000");
  s = status();
  EXPECT_EQ(s[kInicial] + s[kFinal], "");
}

TEST_F(EmulatorTest, QuirksOfTheStatusAndOfTheKeys) {
  Restart({"--quirks", "empty-dh-cfe,no-lista-final,cfe-prefix,no-cancel-detail"});
  ActivateAndAssociate();
  const std::vector<std::string> sale = Fields(EnviarDadosVenda(3, K(), Sample("sale-one-item.xml").c_str()));
  ASSERT_EQ(sale[1], "06000");
  EXPECT_EQ(sale[8].substr(0, 3), "Cfe");
  // Without the quirks the status has 28 fields. Leaving out the list's last coupon makes 27 and
  // moves each later field down by one, so DH_CFE is at 22 and ESTADO_OPERACAO at 26.
  const std::vector<std::string> status = Fields(ConsultarStatusOperacional(4, K()));
  ASSERT_EQ(status.size(), 27u);
  EXPECT_EQ(status[20], sale[8].substr(3));  // ULTIMO_CF_E_SAT
  EXPECT_EQ(status[22], "");                 // DH_CFE, where LISTA_FINAL was
  EXPECT_EQ(status[26], "0");                // ESTADO_OPERACAO
  // The XML names the key with the usual CFe while the call below passes it with the device's Cfe,
  // so the device has to match the two spellings.
  const std::string cancel = CancellationOf("CFe" + sale[8].substr(3));
  // The refused call comes first to show both layouts shortened by no-cancel-detail: five fields
  // here instead of six, and eleven instead of twelve for the cancellation that follows.
  const std::vector<std::string> refused = Fields(CancelarUltimaVenda(5, K(), "CFe123", cancel.c_str()));
  EXPECT_EQ(refused.size(), 5u);
  EXPECT_EQ(refused[1], "07007");
  // The key as the device handed it out is taken back.
  const std::vector<std::string> f = Fields(CancelarUltimaVenda(6, K(), sale[8].c_str(), cancel.c_str()));
  ASSERT_EQ(f.size(), 11u) << f[2];
  EXPECT_EQ(f[1], "07000");
  EXPECT_EQ(f[7].substr(0, 3), "Cfe");
}

TEST_F(EmulatorTest, DeviceClockSetByHand) {
  Restart({"--clock", "2030-01-02 03:04:05"});
  ActivateAndAssociate();
  const std::vector<std::string> sale = Fields(EnviarDadosVenda(3, K(), Sample("sale-one-item.xml").c_str()));
  // Eleven of the fourteen digits reach the tens of minutes, 03:0x. The clock starts at 03:04:05
  // and keeps running, so a slow run still matches until 03:09:59.
  EXPECT_EQ(sale[7].substr(0, 11), "20300102030");
  EXPECT_EQ(sale[8].substr(5, 4), "3001");  // AAMM of the key
  EXPECT_EQ(Fields(ConsultarStatusOperacional(4, K()))[17].substr(0, 8), "20300102");
}

TEST_F(EmulatorTest, OptionsAreCheckedBeforeTheDeviceStarts) {
  emu_.reset();
  const std::vector<std::vector<std::string>> bad = {
      {"--com", "7", "--quirks", "empty-dh-cfe,bogus"}, {"--com", "7", "--encoding", "latin1"},
      {"--com", "7", "--clock", "2030-13-45"},          {"--com", "7", "--busy", "-1"},
      {"--com", "7", "--frobnicate"},                    {"--busy", "1"}};
  // Each list breaks one rule: a bad quirk beside a good one, a bad value, an unknown option, or
  // no --com at all. args is a copy because the program's path has to go in front of the options.
  for (std::vector<std::string> args : bad) {
    args.insert(args.begin(), TAVSAT_EMU_PATH);
    tplat::Child child;
    ASSERT_TRUE(tplat::Spawn(args, &child));
    EXPECT_EQ(tplat::Wait(&child), 64) << args[args.size() - 1];
  }
  const auto [status, text] = RunTool(TAVSAT_EMU_PATH, {"--help"});
  EXPECT_EQ(status, 0);
  // The help has to name options, quirks and the rules' messages. Its (N) is the place where a
  // reply puts the item's number, as in "CFOP do item (1) inválido".
  for (const char* listed : {"--busy-for MS", "--clock-offset S", "no-lista-final", "1462 CFOP do item (N) inválido",
                             "1210 Intervalo de tempo"})
    EXPECT_NE(text.find(listed), std::string::npos) << listed;
}

}  // namespace
