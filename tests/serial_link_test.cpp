// Reception on a bare pseudo-terminal: what the device's bytes become.
#include <algorithm>
#include <cstring>
#include <thread>

#include "api/tavsat_api.h"
#include "support/test_env.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

namespace {

// The test plays the device on the master side of a pseudo-terminal, while the library's functions
// read and write the slave side as their serial port.
class ReceptionTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    ASSERT_TRUE(tplat::PtyCreate(&pty_));
    ASSERT_EQ(plat::SerialOpen(pty_.slavePath.c_str(), &port_), plat::OpenResult::kOk);
    ASSERT_EQ(cSerialSettingsW(&port_), 0);
  }
  // The port is closed before the terminal behind it. One test has already closed the terminal by
  // then, so PtyClose must bear a second call.
  void TearDown() override {
    plat::SerialClose(port_);
    tplat::PtyClose(&pty_);
    ScratchTest::TearDown();
  }
  void DeviceSends(const std::string& bytes) { tplat::DeviceWrite(pty_.master, bytes.data(), bytes.size(), 1000); }
  // Waits briefly for what the library wrote and returns an empty string when nothing came, so a
  // test can also check for silence.
  std::string LibrarySent() {
    char buf[64];
    const long n = tplat::DeviceRead(pty_.master, buf, sizeof buf, 50);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  tplat::Pty pty_;
  plat::Handle port_ = plat::kNoHandle;
};

const std::string kAck(1, static_cast<char>(ACK)), kNak(1, static_cast<char>(NAK));

TEST_F(ReceptionTest, PayloadReachesTheCallerAndTrailingBytesAreDropped) {
  const std::string payload(25, 'p');
  DeviceSends(Frame(payload) + "junk");
  // The count covers payload, checksum and ETX but not STX: 25 + 2 = 27. The buffer holds the
  // payload alone.
  EXPECT_EQ(cSerialReadBufW(gl_sSatPkt, GL_DEF_MAX_SAT_PKT_SIZE, &port_, 1), 27);
  EXPECT_EQ(std::string(gl_sSatPkt), payload);
  EXPECT_EQ(LibrarySent(), kAck);
}

// Neither buffer is cleared before a reply; after it, both hold the new
// frame and nothing of a longer one before it, whether or not a reply came.
TEST_F(ReceptionTest, NothingOfALongerEarlierReplyRemains) {
  const std::string longPayload(40000, 'L');
  const auto zeroFrom = [](const void* buf, std::size_t from, std::size_t to) {
    const auto* b = static_cast<const unsigned char*>(buf);
    return std::all_of(b + from, b + to, [](unsigned char c) { return c == 0; });
  };
  for (const std::string next : {"ok", ""}) {
    // The long frame is sent from a thread because a pseudo-terminal buffers far less than 40000
    // bytes; a writer on this thread would wait for a reader that had not started.
    std::thread device([&] { DeviceSends(Frame(longPayload)); });
    ASSERT_EQ(cSerialReadBufW(gl_sSatPkt, GL_DEF_MAX_SAT_PKT_SIZE, &port_, 1), 40002);
    device.join();
    // Takes the ACK of the long reply off the line before the next round.
    while (!LibrarySent().empty()) {
    }
    if (!next.empty()) DeviceSends(Frame(next));
    const std::int32_t rc = cSerialReadBufW(gl_sSatPkt, GL_DEF_MAX_SAT_PKT_SIZE, &port_, 1);
    EXPECT_EQ(rc, next.empty() ? -1 : 4);
    EXPECT_EQ(std::string(gl_sSatPkt), next);
    EXPECT_TRUE(zeroFrom(gl_sSatPkt, next.size(), 40010));
    // The raw buffer keeps the whole frame, payload plus STX, checksum and ETX, so "ok" fills 5
    // bytes there and 2 in the caller's buffer. Both are checked past the 40003 bytes of the long
    // frame.
    const std::size_t frameEnd = next.empty() ? 0 : next.size() + 3;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gl_usTmpSatPkt), frameEnd), next.empty() ? "" : Frame(next));
    EXPECT_TRUE(zeroFrom(gl_usTmpSatPkt, frameEnd, 40010));
  }
}

TEST_F(ReceptionTest, ChecksumOfFourStandsForBothSums) {
  // The payloads sum to 0x103 and 0x104, with low bytes 3 and 4. A 3 in the checksum's place would
  // look like ETX, so 4 is used for both, and the receiver has to accept it for either sum.
  for (const char* payload : {"\x81\x81\x01", "\x81\x81\x02"}) {
    DeviceSends(Frame(payload));
    EXPECT_EQ(cSerialReadBufW(gl_sSatPkt, GL_DEF_MAX_SAT_PKT_SIZE, &port_, 1), 5) << payload;
    EXPECT_EQ(LibrarySent(), kAck);
  }
}

TEST_F(ReceptionTest, TooShortFrameIsRefusedNotDelivered) {
  // A zero byte and ETX would pass a bare checksum test with nothing inside.
  DeviceSends(std::string("\x00\x03", 2));
  std::string seen;
  std::thread device([&] {
    // The good frame must wait until the NAK is seen; sent earlier, it could be taken together
    // with the bad bytes.
    seen = LibrarySent();
    while (seen.empty()) seen = LibrarySent();
    DeviceSends(Frame("ok"));  // the device sends again after the NAK
    seen += LibrarySent();
  });
  // One call covers both attempts: the refusal stays inside it, and the caller sees only the
  // second frame, 2 + 2 = 4.
  EXPECT_EQ(cSerialReadBufW(gl_sSatPkt, GL_DEF_MAX_SAT_PKT_SIZE, &port_, 1), 4);
  // seen is written by the thread, so it may be read only after the join.
  device.join();
  EXPECT_STREQ(gl_sSatPkt, "ok");
  EXPECT_EQ(seen, kNak + kAck);
}

TEST_F(ReceptionTest, SilentDeviceGetsNoNak) {
  // Silence ends in -1 when the wait runs out. A NAK is for bytes that came and were wrong.
  EXPECT_EQ(cSerialReadBufW(gl_sSatPkt, GL_DEF_MAX_SAT_PKT_SIZE, &port_, 1), -1);
  EXPECT_EQ(LibrarySent(), "");
  EXPECT_EQ(gl_sSatPkt[0], '\0');
}

TEST_F(ReceptionTest, GoneDeviceEndsTheWaitAtOnce) {
  tplat::PtyClose(&pty_);
  const auto t0 = plat::MonotonicMicros();
  // The wait allowed is 30 instead of 1, so finishing within a second shows that the closed
  // terminal ended it and not the time limit.
  EXPECT_EQ(cSerialReadBufW(gl_sSatPkt, GL_DEF_MAX_SAT_PKT_SIZE, &port_, 30), -1);
  EXPECT_LT(plat::MonotonicMicros() - t0, 1000000);
}

}  // namespace
