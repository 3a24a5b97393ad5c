// A call never takes another call's reply and every wait ends at its limit,
// whatever the device sends: replies left in the port by a killed caller,
// replies of other sessions, streams of stray bytes, replies that drip.
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>

#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "tavsat.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

const char kSendFailed[] = "SAT Erro[-00001]Win Falha ao enviar Comando ao SAT[\\\\?\\COM7] L[2114] F[Communicate] ";
const char kNoReply[] = "SAT Erro[-00001]Win Falha ao receber resposta do  SAT L[2127] F[Communicate] ";

std::string Reply(int session) { return std::to_string(session) + "|08000|ok||"; }

// A session whose reply frame ends in the checksum byte 0x15: read as the
// device's answer to the next command, it is a NAK.
int SessionWhoseReplyChecksumIsNak() {
  for (int s = 100000; s < 1000000; ++s) {
    const std::string r = Reply(s);
    if (SatChecksum(reinterpret_cast<const unsigned char*>(r.data()), r.size()) == NAK) return s;
  }
  return 0;
}

class LinkFaultTest : public ScratchTest {};

TEST_F(LinkFaultTest, ReplyLeftInThePortByAKilledCallerNeverReachesTheNext) {
  const int killed = SessionWhoseReplyChecksumIsNak();
  ASSERT_NE(killed, 0);
  WriteEmulatorIni({{"LOG.LogMode", "1"}});
  FakeDevice device("{session}|08000|ok||", 7, {.replyDelayMs = 300});
  tplat::Child caller;
  ASSERT_TRUE(tplat::Spawn({TAVSAT_CLI_PATH, "ConsultarSAT", std::to_string(killed)}, &caller));
  ASSERT_TRUE(WaitUntil([&] { return !device.frames().empty(); }));
  ASSERT_EQ(device.frames().size(), 1u);
  tplat::Stop(&caller, true);
  ASSERT_TRUE(WaitUntil([&] { return device.answered() == 1; }));  // the device answers the dead caller into the port
  EXPECT_EQ(std::string(ConsultarSAT(222222)), "222222|08000|ok||");
}

struct StaleCase {
  const char* name;
  std::function<const char*()> call;
  std::string stale;     // what the device sends first, as a whole frame
  std::string expected;  // what the caller gets
  bool skipped;          // the first frame was passed over
  std::string reply = "{session}|08000|ok||";  // what the device answers then
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class StaleReplyTest : public ScratchTest, public ::testing::WithParamInterface<StaleCase> {};

const StaleCase kStaleCases[] = {
    {"OtherSessionIsSkipped", [] { return ConsultarSAT(123456); }, "999999|08000|stale||", "123456|08000|ok||", true},
    {"ComparedAsNumbers", [] { return ConsultarSAT(7); }, "7|08000|seven||", "7|08000|seven||", false},
    {"AskedSessionAnswersConsultarNumeroSessao", [] { return ConsultarNumeroSessao(10, "c", 7); },
     "000007|06000|stored||", "000007|06000|stored||", false},
    {"AnySessionAnswersConsultarUltimaSessaoFiscal", [] { return ConsultarUltimaSessaoFiscal(18, "c"); },
     "000004|06000|last sale||", "000004|06000|last sale||", false},
    {"NoNumberIsPassedOn", [] { return ConsultarSAT(123456); }, "Erro|x||", "Erro|x||", false},
    // A return code names the function it answers.
    {"SameSessionOfAnotherFunctionIsSkipped", [] { return ConsultarSAT(123456); }, "123456|06000|sale||",
     "123456|08000|ok||", true},
    {"OtherFunctionIsSkippedByConsultarUltimaSessaoFiscal", [] { return ConsultarUltimaSessaoFiscal(18, "c"); },
     "000017|08000|SAT em operação.||", "000018|19003|Não existe sessão fiscal.||", true,
     "{session}|19003|Não existe sessão fiscal.||"},
    {"CancellationAnswersConsultarUltimaSessaoFiscal", [] { return ConsultarUltimaSessaoFiscal(18, "c"); },
     "000004|07000|last cancellation||", "000004|07000|last cancellation||", false},
    {"ShortCodeIsNotJudged", [] { return ConsultarSAT(123456); }, "123456|060|x||", "123456|060|x||", false},
    {"CodeOfNoFunctionIsNotJudged", [] { return ConsultarSAT(123456); }, "123456|99999|x||", "123456|99999|x||",
     false},
};

TEST_P(StaleReplyTest, OnlyASessionThatAnswersTheCommandIsItsReply) {
  const StaleCase& c = GetParam();
  WriteEmulatorIni({{"LOG.LogMode", "2"}});
  FakeDevice device(c.reply, 7, {.staleReply = c.stale});
  EXPECT_EQ(std::string(c.call()), c.expected);
  const std::string log = TraceLogText();
  EXPECT_EQ(log.find("reply of another session, skipped") != std::string::npos ||
                log.find("reply of another function, skipped") != std::string::npos,
            c.skipped);
}

// A payload whose checksum byte is the given one.
std::string PayloadWithChecksum(unsigned char cks) {
  for (int n = 0;; ++n) {
    const std::string p = "111111|08000|SAT em operacao||" + std::to_string(n);
    if (SatChecksum(reinterpret_cast<const unsigned char*>(p.data()), p.size()) == cks) return p;
  }
}

// A whole earlier reply that the device sends before the ACK of the command
// is neither its ACK nor its NAK, whatever bytes it holds.
TEST_F(LinkFaultTest, FrameBeforeTheAckIsSkippedWhole) {
  const std::string frames[] = {PayloadWithChecksum(NAK), PayloadWithChecksum(ACK),
                                std::string("111111|08000|\x06\x15||")};
  for (const std::string& stray : frames) {
    WriteEmulatorIni({{"LOG.LogMode", "2"}});
    FakeDevice device("{session}|08000|ok||", 7, {.frameBeforeAck = stray});
    EXPECT_EQ(std::string(ConsultarSAT(222222)), "222222|08000|ok||");
    EXPECT_NE(TraceLogText().find("Expected ACK or NAK: skipped"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Link, StaleReplyTest, ::testing::ValuesIn(kStaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkFaultTest, StreamInsteadOfAckEndsTheWaitAtTwoSecondsAndIsTracedBounded) {
  WriteEmulatorIni();
  FakeDevice device("{session}|08000|ok||", 7, {.junkForMs = 5000});
  const auto t0 = Clock::now();
  EXPECT_EQ(std::string(ConsultarSAT(1)), kSendFailed);
  const long ms = MsSince(t0);
  EXPECT_GE(ms, 2000);
  EXPECT_LT(ms, 3000);
  const std::string log = TraceLogText();
  size_t entries = 0;
  for (size_t at = log.find("??? Expected ACK or NAK"); at != std::string::npos;
       at = log.find("??? Expected ACK or NAK", at + 1))
    ++entries;
  EXPECT_EQ(entries, 17u);  // sixteen bytes, then the count of the rest
  EXPECT_NE(log.find("more bytes??? Expected ACK or NAK"), std::string::npos);
}

TEST_F(LinkFaultTest, ReplyThatDripsWithoutEtxEndsAtTwiceTheReplyTimeout) {
  WriteEmulatorIni({{"SAT_TIMEOUT.ConsultarSAT", "1"}});
  FakeDevice device("{session}|08000|ok||", 7, {.dripEveryMs = 40});
  const auto t0 = Clock::now();
  EXPECT_EQ(std::string(ConsultarSAT(1)), kNoReply);
  const long ms = MsSince(t0);
  EXPECT_GE(ms, 2000);
  EXPECT_LT(ms, 3000);
}

TEST_F(LinkFaultTest, LargestFrameThatFitsTheBufferIsAccepted) {
  WriteEmulatorIni({{"SAT_TIMEOUT.ExtrairLogs", "10"}});
  const std::size_t payload = GL_DEF_MAX_SAT_PKT_SIZE - 3;
  Emulator emu({"--reply-size", std::to_string(payload)});
  ASSERT_TRUE(emu.ready());
  EXPECT_EQ(std::strlen(ExtrairLogs(1, "c")), payload);
}

TEST_F(LinkFaultTest, AcceptedFrameIsTracedWithItsLengthAsCheckPosition) {
  WriteEmulatorIni({{"LOG.LogMode", "2"}});
  FakeDevice device("123456|08000|ok||");
  ConsultarSAT(123456);
  EXPECT_NE(TraceLogText().find("Rcvd ucCkSumCalc["), std::string::npos);
  EXPECT_NE(TraceLogText().find("iChkPos[00020]\n\tSAT->DLL <<  TmpSatPkt[00020:"), std::string::npos);
}

TEST_F(LinkFaultTest, BytesTheCallerWrotePastItsResultNeverReachTheDevice) {
  WriteEmulatorIni();
  FakeDevice device("{session}|08000|ok||");
  char* result = VersaoDllTavSAT();
  // Just past where the next command line will end.
  std::memcpy(result + std::strlen("\x02" "ConsultarSAT|123456\x03"), "\x03\x03junk\x03\x03\x03\x03", 10);
  EXPECT_EQ(std::string(ConsultarSAT(123456)), "123456|08000|ok||");
  ASSERT_EQ(device.frames().size(), 1u);
  EXPECT_EQ(device.frames()[0], Frame("ConsultarSAT|123456"));
}

TEST(LinkWaitTest, NoConfiguredLimitOverflowsTheWaitOfAPortCall) {
  struct Case { std::int64_t limitMs, elapsedMs; int wait; };
  const Case cases[] = {{5, 0, 6}, {5, 9, 1}, {2147484LL * 1000, 0, 1000}, {LLONG_MAX / 4, 3, 1000}};
  for (const Case& c : cases) EXPECT_EQ(WaitLeft(c.limitMs, c.elapsedMs), c.wait) << c.limitMs;
}

}  // namespace
