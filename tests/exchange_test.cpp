// The road of a call against tavsat-emu: every failure gives its own text,
// and afterwards the port is closed and the device lock is free.
#include <chrono>
#include <cstring>

#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "tavsat.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so the limits below hold. Parts of a
// millisecond are cut off, which can only make the result smaller.
long MsSinceStart(Clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Takes the lock with no waiting and gives it back at once; without the release the check itself
// would block the next call. A lock that cannot be opened counts as not free, so such a failure
// shows in the test.
bool LockIsFree() {
  const plat::LockHandle h = plat::LockOpen("Global My shared memory mutex");
  const bool free = h != plat::kNoLock && plat::LockWait(h, 0) == 0;
  if (free) plat::LockRelease(h);
  if (h != plat::kNoLock) plat::LockClose(h);
  return free;
}

// One way for a call to go wrong, set up through the emulator's options, the settings, or both.
// Where the device recovers within the call, the expected text is the normal reply: one bad
// checksum is made good, three are not.
struct FaultCase {
  const char* name;
  std::vector<std::string> emulator;  // options; empty name list means no emulator
  bool startEmulator;
  IniEdits ini;
  const char* expected;  // the whole reply, or the prefix of an error text
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Every case gets its own scratch settings and, if it wants one, its own emulator, so a fault does
// not carry over into the next case.
class FaultTest : public ScratchTest, public ::testing::WithParamInterface<FaultCase> {};

const char kOk[] = "123456|08000|SAT em operação.||";

const FaultCase kFaults[] = {
    {"NoDeviceNoEmulator", {}, false, {{"SAT_EMULATOR.Enable", "0"}},
     "SAT Erro[-01000]Win SAT Nao encontrado!!! L[2013] F[Communicate] "},
    {"EmptyEmulatorPort", {}, false, {{"SAT_EMULATOR.SerialPortWindows", ""}},
     "SAT Erro[-01000]Win SAT Nao encontrado!!! L[2013] F[Communicate] "},
    {"PortNameWithoutCom", {}, false, {{"SAT_EMULATOR.SerialPortWindows", "CNCA0"}},
     "SAT Erro[-02002]Win Erro de Comunicacao com SAT L[2052] F[Communicate] "},
    {"Com0", {}, false, {{"SAT_EMULATOR.SerialPortWindows", "COM0"}},
     "SAT Erro[-02003]Win Erro de Comunicacao com SAT L[2063] F[Communicate] "},
    {"PortMissing", {}, false, {{"SAT_EMULATOR.SerialPortWindows", "COM8"}},
     "SAT Erro[-01000]Win Erro de Comunicacao com SAT L[2075] F[Communicate] "},
    {"NakOfBlock", {"--nak-block", "1"}, true, {},
     "SAT Erro[-01005]Win Falha ao enviar Comando ao SAT[\\\\?\\COM7] L[2114] F[Communicate] "},
    {"NoAck", {"--no-ack"}, true, {},
     "SAT Erro[-00001]Win Falha ao enviar Comando ao SAT[\\\\?\\COM7] L[2114] F[Communicate] "},
    {"StrayByteBeforeAck", {"--stray-before-ack"}, true, {}, kOk},
    {"SilentDevice", {"--silent"}, true, {{"SAT_TIMEOUT.ConsultarSAT", "1"}},
     "SAT Erro[-00001]Win Falha ao receber resposta do  SAT L[2127] F[Communicate] "},
    {"PauseInsideReply", {"--pause-in-reply", "300"}, true, {}, kOk},
    {"ThreeBadChecksums", {"--bad-checksum", "3"}, true, {},
     "SAT Erro[-00001]Win Falha ao receber resposta do  SAT L[2127] F[Communicate] "},
    {"OneBadChecksum", {"--bad-checksum", "1"}, true, {}, kOk},
    {"StrayByteBeforeStx", {"--stray-before-stx"}, true, {}, kOk},
    {"ReplyWithoutEtx", {"--no-etx"}, true, {},
     "SAT Erro[-00001]Win Falha ao receber resposta do  SAT L[2127] F[Communicate] "},
};

TEST_P(FaultTest, EndsWithItsTextAndLeavesPortAndLockFree) {
  const FaultCase& c = GetParam();
  WriteEmulatorIni(c.ini);
  std::unique_ptr<Emulator> emu;
  if (c.startEmulator) {
    emu = std::make_unique<Emulator>(c.emulator);
    ASSERT_TRUE(emu->ready());
  }
  const std::string reply = ConsultarSAT(123456);
  EXPECT_EQ(reply, c.expected);
  // The library keeps its open port in this global. A handle left here after a failure would mean
  // that the port was not closed on that path, which the reply's text alone would not show.
  EXPECT_EQ(gl_hComm, plat::kNoHandle);
  EXPECT_TRUE(LockIsFree());
}

INSTANTIATE_TEST_SUITE_P(Exchange, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

class ExchangeTest : public ScratchTest {};

// This test takes about half a minute, since the call must keep trying for at least 29 seconds
// before it gives up. The error text is the one that a missing port gives, so only the time taken
// tells the two apart.
TEST_F(ExchangeTest, PortHeldByAnotherProgramFailsAfterThreeRefusals) {
  WriteEmulatorIni();
  Emulator emu;
  ASSERT_TRUE(emu.ready());
  // Another program holds the port for the whole call.
  plat::Handle held = plat::kNoHandle;
  ASSERT_EQ(plat::SerialOpen("COM7", &held), plat::OpenResult::kOk);
  const auto t0 = Clock::now();
  const std::string reply = ConsultarSAT(1);
  const long ms = MsSinceStart(t0);
  // Closed before the checks, so that the port is free again whatever they find.
  plat::SerialClose(held);
  EXPECT_EQ(reply, "SAT Erro[-01000]Win Erro de Comunicacao com SAT L[2075] F[Communicate] ");
  EXPECT_GE(ms, 29000);
  EXPECT_TRUE(LockIsFree());
}

// A pause inside a reply is a gap once it passes 100 ms, counted from the
// reply's last bytes: after a long pause the host asks for the frame again
// (NAK), through a short one it waits.
TEST_F(ExchangeTest, PauseInsideAReplyIsAGapFromOneHundredMilliseconds) {
  struct Case { int pauseMs; int session; bool asksAgain; };
  // Counts the lines in the whole trace, which keeps growing over both cases. The loop below
  // therefore compares the count before and after its own call.
  const auto naks = [] {
    const std::string log = TraceLogText();
    std::size_t count = 0;
    const std::string nak = "TIMEOUT!! >> Send NAK";
    for (std::size_t at = log.find(nak); at != std::string::npos; at = log.find(nak, at + 1)) ++count;
    return count;
  };
  WriteEmulatorIni({{"LOG.LogMode", "2"}});
  // The two pauses lie 60 ms to either side of the 100 ms limit, which leaves room for delays of
  // the machine. Both calls must end with the normal reply: the second NAK-free or not, the frame
  // arrives complete.
  for (const Case c : {Case{40, 123456, false}, Case{160, 123457, true}}) {
    Emulator emu({"--pause-in-reply", std::to_string(c.pauseMs)});
    ASSERT_TRUE(emu.ready());
    const std::size_t before = naks();
    EXPECT_EQ(std::string(ConsultarSAT(c.session)), std::to_string(c.session) + "|08000|SAT em operação.||");
    EXPECT_EQ(naks() - before, c.asksAgain ? 1u : 0u) << c.pauseMs << " ms";
  }
}

TEST_F(ExchangeTest, FrameOnTheWireIsExact) {
  WriteEmulatorIni();
  // The device answers with a fixed text, so this test depends on nothing but the one frame that
  // the library sends.
  FakeDevice device("123456|08000|ok||");
  EXPECT_EQ(std::string(ConsultarSAT(123456)), "123456|08000|ok||");
  const std::vector<std::string> frames = device.frames();
  ASSERT_EQ(frames.size(), 1u);
  // Written as plain bytes, without the helper Frame(), so an error shared by helper and library
  // would show. "ConsultarSAT|123456" has 19 characters; STX, the checksum and ETX make it 22
  // bytes.
  const unsigned char expected[] = {0x02, 0x43, 0x6F, 0x6E, 0x73, 0x75, 0x6C, 0x74, 0x61, 0x72, 0x53,
                                    0x41, 0x54, 0x7C, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x54, 0x03};
  EXPECT_EQ(frames[0], std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

// 40000 characters go out and 4194304 come back, so both directions exceed a single block. The
// total length and the last character are checked because a lost or repeated block would shift
// them.
TEST_F(ExchangeTest, LargeCommandAndLargeReplyTravelInBlocks) {
  WriteEmulatorIni();
  Emulator emu({"--reply-size", "4194304"});
  ASSERT_TRUE(emu.ready());
  const std::string sale(40000, 'x');
  // The pointer leads into the library's own buffer and is read here before any other call can
  // overwrite it.
  const char* reply = EnviarDadosVenda(5, "code", sale.c_str());
  ASSERT_EQ(std::strlen(reply), 4194304u);
  EXPECT_EQ(std::string(reply, 10), "000005|060");
  EXPECT_EQ(reply[4194303], 'A');
}

TEST_F(ExchangeTest, ReplyThatWouldOverflowTheBufferIsRefused) {
  WriteEmulatorIni();
  // A reply as long as the whole buffer leaves no room for the closing NUL of a C string. The call
  // must end with the error of a failed reception and not hand out a part of the reply.
  Emulator emu({"--reply-size", std::to_string(GL_DEF_MAX_SAT_PKT_SIZE)});
  ASSERT_TRUE(emu.ready());
  EXPECT_STREQ(ConsultarSAT(1), "SAT Erro[-00001]Win Falha ao receber resposta do  SAT L[2127] F[Communicate] ");
}

TEST_F(ExchangeTest, CommandLongerThanTheBufferIsNotSent) {
  WriteEmulatorIni();
  FakeDevice device("x");
  // The sale alone has the buffer's size, so the command's name, session and code push the line
  // over it. The refusal must come before any byte is sent, hence the empty list of frames.
  const std::string sale(GL_DEF_MAX_SAT_PKT_SIZE, 'v');
  const std::string reply = EnviarDadosVenda(1, "code", sale.c_str());
  EXPECT_EQ(reply.rfind("SAT Erro[-02005]", 0), 0u) << reply;
  EXPECT_TRUE(device.frames().empty());
}

TEST_F(ExchangeTest, ActivationCodesAreMaskedInTheTraceButSentUnchanged) {
  WriteEmulatorIni();
  FakeDevice device("000001|18000|ok||");
  // The old code and the new one are in this command, and the call after it sends the old one
  // again, so both kinds of masking leave their mark in the same trace.
  TrocarCodigoDeAtivacao(1, "OLDSECRET1", 1, "NEWSECRET2", "NEWSECRET2");
  ConsultarUltimaSessaoFiscal(2, "OLDSECRET1");
  const std::vector<std::string> frames = device.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NE(frames[0].find("|OLDSECRET1|1|NEWSECRET2|NEWSECRET2"), std::string::npos);
  const std::string log = TraceLogText();
  // First makes sure that the trace was written at all; in an empty one the search for "SECRET"
  // would find nothing and prove nothing.
  EXPECT_NE(log.find("TrocarCodigoDeAtivacao"), std::string::npos);
  EXPECT_EQ(log.find("SECRET"), std::string::npos);
  EXPECT_NE(log.find("|**********|1|**********|**********"), std::string::npos);
}

// The emulator keeps running and the process stays the same, so only the settings file can change
// the waiting time. The upper limit of 2800 ms on the first call separates it clearly from the 3
// seconds of the second.
TEST_F(ExchangeTest, TimeoutEditTakesEffectAtTheNextCall) {
  WriteEmulatorIni({{"SAT_TIMEOUT.ConsultarSAT", "1"}});
  Emulator emu({"--silent"});
  ASSERT_TRUE(emu.ready());
  auto t0 = Clock::now();
  ConsultarSAT(1);
  const long first = MsSinceStart(t0);
  WriteIni({{"SAT_TIMEOUT.ConsultarSAT", "3"}});
  t0 = Clock::now();
  ConsultarSAT(2);
  const long second = MsSinceStart(t0);
  EXPECT_GE(first, 1000);
  EXPECT_LT(first, 2800);
  EXPECT_GE(second, 3000);
}

// The times are chosen so that the lock is held throughout: the child waits 6 seconds for its
// reply and may wait 10, while this process must give up after 3 to 4.5. The child then ends with
// 0, so the failed attempt did not disturb it.
TEST_F(ExchangeTest, SecondProcessWaitsForTheLockThenFails) {
  WriteEmulatorIni();
  Emulator emu({"--delay-reply", "6000"});
  ASSERT_TRUE(emu.ready());
  WriteIni({{"SAT_TIMEOUT.ConsultarSAT", "10"}});
  tplat::Child holder;
  ASSERT_TRUE(tplat::Spawn({TAVSAT_CLI_PATH, "ConsultarSAT", "1"}, &holder));
  // Without this wait our own call could take the lock before the child does, and the test would
  // measure the wrong process.
  ASSERT_TRUE(WaitUntil([] { return !LockIsFree(); }));
  const auto t0 = Clock::now();
  const std::string reply = ConsultarSAT(2);
  const long ms = MsSinceStart(t0);
  EXPECT_EQ(reply, "SAT Erro[-01002]Win Falha ao Durante Lock do SAT L[1986] F[Communicate] ");
  EXPECT_GE(ms, 3000);
  EXPECT_LT(ms, 4500);
  // 258 is the value of WAIT_TIMEOUT in the Windows API: the wait ran out, the lock was not
  // broken.
  EXPECT_NE(TraceLogText().find("STEP-01.2[FAIL] dwWaitResult[258]"), std::string::npos);
  EXPECT_EQ(tplat::Wait(&holder), 0);
}

TEST_F(ExchangeTest, LockOfAKilledProcessDoesNotBlockTheNextCaller) {
  WriteEmulatorIni();
  Emulator emu({"--silent"});
  ASSERT_TRUE(emu.ready());
  // 60 seconds keep the child inside its call, holding the lock, until it is stopped; with a short
  // timeout it could let go by itself.
  WriteIni({{"SAT_TIMEOUT.ConsultarSAT", "60"}});
  tplat::Child holder;
  ASSERT_TRUE(tplat::Spawn({TAVSAT_CLI_PATH, "ConsultarSAT", "1"}, &holder));
  ASSERT_TRUE(WaitUntil([] { return !LockIsFree(); }));
  // The child gets no chance to release the lock, so it must become free through the end of its
  // process alone.
  tplat::Stop(&holder, true);
  EXPECT_TRUE(LockIsFree());
}

// The status separates the outcomes for a calling script: 0 for a reply from the device, 2 for an
// error text of the library, 64 for a wrong command line, here a missing argument and an unknown
// function.
TEST_F(ExchangeTest, CliPrintsTheReplyAndExitsByItsKind) {
  WriteEmulatorIni();
  {
    // The emulator lives only in this block. After it the port has nobody behind it, which gives
    // the status 2 below, while the version needs no device and still answers.
    Emulator emu;
    ASSERT_TRUE(emu.ready());
    EXPECT_EQ(RunCli({"ConsultarSAT", "123456"}), std::make_pair(0, std::string(kOk) + "\n"));
  }
  EXPECT_EQ(RunCli({"ConsultarSAT", "1"}).first, 2);
  EXPECT_EQ(RunCli({"ConsultarSAT"}).first, 64);
  EXPECT_EQ(RunCli({"NaoExiste", "1"}).first, 64);
  EXPECT_EQ(RunCli({"VersaoDllTavSAT"}), std::make_pair(0, std::string("TAVSAT DLL Ver. 02.00\n")));
}

}  // namespace
