// The protocol log of an exchange: a line per frame with its direction and
// verdict, masked activation codes, and no file while logging is off.
#include "api/tavsat_api.h"
#include "support/protocol_log_fixture.h"
#include "support/test_env.h"
#include "tavsat.h"
#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/zyt_utils.h"

namespace {

TEST_F(ProtocolLogTest, EveryFrameOfAnExchangeGivesItsLine) {
  // The command's checksum is the low byte of the payload's sum: "ConsultarSAT|123456" adds up to
  // 1620, which is 0x654, so the line shows <54>. STX and ETX stay out of the sum.
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  FakeDevice device("123456|08000|ok||");
  ConsultarSAT(123456);
  // The expected reply checksum comes from the byte before ETX in a frame built here. This payload
  // sums to 1271, so the byte is 0xF7; masking with 15 after the shift drops the sign bits of a
  // negative char and leaves F, then 7.
  const std::string reply = Frame("123456|08000|ok||");
  const std::vector<std::string> expected = {
      "PC->SAT >> [<02>ConsultarSAT|123456<54><03>]OK:a",
      "SAT->PC << [<02>123456|08000|ok||<" + std::string(1, "0123456789ABCDEF"[(reply[reply.size() - 2] >> 4) & 15]) +
          "0123456789ABCDEF"[reply[reply.size() - 2] & 15] + "><03>]OK:b"};
  EXPECT_EQ(Lines(), expected);
  const std::string text = LogText();
  // The raw text opens with eight digits that the lines compared above do not show.
  EXPECT_EQ(text.substr(0, 8).find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(ProtocolLogTest, MismatchedReplyIsLoggedBeforeItsNak) {
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  Emulator emu({"--bad-checksum", "1"});
  ASSERT_TRUE(emu.ready());
  ConsultarSAT(1);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  // The verdict does not tell a wrong checksum: the mismatched reply and the repeated one both end
  // in OK:b. The NAK between them gets no line of its own.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "OK:b");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 4), "OK:b");
  EXPECT_NE(lines[1], lines[2]);  // the checksum bytes differ
}

TEST_F(ProtocolLogTest, ActivationCodesAreMasked) {
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  FakeDevice device("000001|14000|ok||");
  AtualizarSoftwareSAT(1, "S3CR3T");
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines()[0].substr(0, 44), "PC->SAT >> [<02>AtualizarSoftwareSAT|000001|");
  // The code is the last field here, so the mask is followed directly by the bracket of the
  // checksum.
  EXPECT_NE(Lines()[0].find("|******<"), std::string::npos);
  EXPECT_EQ(LogText().find("S3CR3T"), std::string::npos);
}

// A frame of many blocks is logged as it stands, its code masked all the same.
TEST_F(ProtocolLogTest, LongCommandIsLoggedWholeWithItsCodeMasked) {
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  FakeDevice device("000001|06000|0000|ok||");
  const std::string sale = "<CFe>" + std::string(100000, 'v') + "</CFe>";
  EnviarDadosVenda(1, "S3CR3T", sale.c_str());
  ASSERT_FALSE(Lines().empty());
  const std::string line = Lines()[0];
  const std::string start = "PC->SAT >> [<02>EnviarDadosVenda|000001|******|" + sale + "<";
  EXPECT_EQ(line.substr(0, start.size()), start);
  EXPECT_EQ(line.substr(line.size() - 10), "><03>]OK:a");
  EXPECT_EQ(LogText().find("S3CR3T"), std::string::npos);
}

TEST_F(ProtocolLogTest, NothingWhileLoggingIsOff) {
  WriteEmulatorIni({{"LOG.LogMode", "0"}});
  FakeDevice device("000001|08000|ok||");
  ConsultarSAT(1);
  // Not even the folder is made, although the exchange itself ran.
  EXPECT_EQ(ZYT_Exist("Log"), 0);
}

}  // namespace
