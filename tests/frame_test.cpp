// Frame building, the checksum rule, and the field-by-field frame tracer.
#include <cstring>
#include <random>

#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/zyt_utils.h"

namespace {

const std::string kConsultar = Frame("ConsultarSAT|123456");

TEST(FrameTest, CreatePacketBuildsTheConsultarFrameWithOrWithoutStx) {
  char packet[64] = {};
  std::int32_t len = 0;
  EXPECT_EQ(SAT_API_CreatePacket("ConsultarSAT|123456", 19, packet, &len), 22);
  EXPECT_EQ(len, 22);
  EXPECT_EQ(std::string(packet, 22), kConsultar);
  EXPECT_EQ(static_cast<unsigned char>(packet[20]), 0x54);
  const std::string withStx = "\x02" "ConsultarSAT|123456";
  std::memset(packet, 0, sizeof packet);
  EXPECT_EQ(SAT_API_CreatePacket(withStx.c_str(), 20, packet, &len), 22);
  EXPECT_EQ(std::string(packet, 22), kConsultar);
  EXPECT_EQ(SAT_API_CreatePacket(nullptr, 1, packet, &len), -1);
  EXPECT_EQ(SAT_API_CreatePacket("x", 1, nullptr, &len), -1);
}

// The word-at-a-time sum against the plain one, over every alignment and the
// lengths around a word, with bytes whose lanes carry.
TEST(FrameTest, ByteSumAgreesWithTheSumByteByByte) {
  std::string bytes(16384 + 23, '\0');
  std::uint32_t seed = 12345;
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t from : {0u, 1u, 3u, 7u})
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 255u, 16384u}) {
      unsigned char plain = 0;
      for (std::size_t i = 0; i < n; ++i) plain = static_cast<unsigned char>(plain + u[from + i]);
      EXPECT_EQ(SatByteSum(u + from, n), plain) << from << "+" << n;
    }
  const std::string ones(4096, '\xff');
  EXPECT_EQ(SatByteSum(reinterpret_cast<const unsigned char*>(ones.data()), ones.size()), 0);  // 4096 * 255 mod 256
}

TEST(FrameTest, ChecksumSubstitutesOnlyTheValueOfEtx) {
  struct Case { std::string payload; unsigned char cks; };
  const Case cases[] = {
      {"\x81\x81\x01", 0x04},  // 0x103
      {"\x81\x81\x02", 0x04},  // 0x104
      {"\x80\x7F\x01", 0x00},  // a multiple of 256
      {"\x01\x01\x7A", 0x7C},
      {"\x05\x05\x0B", 0x15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SatChecksum(reinterpret_cast<const unsigned char*>(c.payload.data()), c.payload.size()), c.cks);
    EXPECT_EQ(SAT_API_CalcCkeckSum(c.payload.c_str(), static_cast<std::uint32_t>(c.payload.size())), c.cks);
  }
  EXPECT_EQ(SAT_API_CalcCkeckSum(nullptr, 3), 0);
  EXPECT_EQ(SAT_API_CalcCkeckSum("ab", 2), 0);  // under three characters
  EXPECT_EQ(SAT_API_CalcCkeckSum("abcdef", 0), 0);
}

class FrameTraceTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    WriteIni({{"LOG.LogMode", "4"}});
    ZYT_SetIniFileLogMode(pApiLogFileName, "SAT.ini");
    SAT_SecretsClear();
  }
  // The tracer's lines, each without its time, tag and call site.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    const std::string log = TraceLogText();
    for (size_t p = 0; (p = log.find("[SAT_API_", p)) != std::string::npos;) {
      p = log.find(']', p) + 1;
      out.push_back(log.substr(p, log.find('\n', p) - p));
    }
    return out;
  }
};

TEST_F(FrameTraceTest, CommandFrameOfOneFieldTracesTheSessionAsLastParam) {
  EXPECT_EQ(SAT_API_CmdPktParcer(kConsultar.c_str(), 22), 2);
  const std::vector<std::string> expected = {"--- >>  STX[02h]", "--- >> P01=[00000012:ConsultarSAT]Sat:NomeDoComando",
                                             "--- >> P02=[00000006:123456]LastParam", "--- >>  CKS[54h]",
                                             "--- >>  ETX[03h]"};
  EXPECT_EQ(Lines(), expected);
}

TEST_F(FrameTraceTest, EmptyFieldsAndLongReplyFields) {
  const std::string cmd = Frame("EnviarDadosVenda|000001||x");
  SAT_API_CmdPktParcer(cmd.c_str(), static_cast<std::int32_t>(cmd.size()));
  const std::string big(250, 'b');
  const std::string rsp = Frame("000001|06000|" + big + "|fim");
  SAT_API_RspPktParcer(rsp.c_str(), static_cast<std::uint32_t>(rsp.size()));
  const std::vector<std::string> lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "--- >> P02=[00000006:000001]SAT:numeroSessao(AC-RND)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "--- >> P03=[NULL]"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "BIG << R03=[00000250:" + std::string(97, 'b') + "..>]"),
            lines.end());
}

TEST_F(FrameTraceTest, ZeroChecksumIsShownAfterTheText) {
  const std::string cmd = Frame("A|C");  // sums to 0x100
  ASSERT_EQ(cmd[cmd.size() - 2], '\0');
  SAT_API_CmdPktParcer(cmd.c_str(), static_cast<std::int32_t>(cmd.size()));
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.back(), "        ETX[03h]=pSatCmdPkt[strlen(pSatCmdPkt)+1]");
}

TEST_F(FrameTraceTest, TracersNeverChangeTheFrame) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string frame(rng() % 64, '\0');
    for (char& c : frame) c = "|\x02\x03" "ab"[rng() % 5];
    const std::string before = frame;
    SAT_API_CmdPktParcer(frame.c_str(), static_cast<std::int32_t>(frame.size()));
    SAT_API_RspPktParcer(frame.c_str(), static_cast<std::uint32_t>(frame.size()));
    ASSERT_EQ(frame, before);
  }
}

}  // namespace
