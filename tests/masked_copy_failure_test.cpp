// When the frame tracer cannot allocate the copy in which it masks activation
// codes, the frame is traced without its text. Its own program, which fails
// those allocations at will (a sanitizer build keeps its own allocator).
#include <cstdlib>
#include <new>

#include "support/test_env.h"
#include "tavsat.h"

namespace {
bool g_failNothrowArrays = false;
}  // namespace

// Only the small copies of frames fail: the INI reader's buffers are 1 KiB
// and more.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return g_failNothrowArrays && n < 1024 ? nullptr : std::malloc(n);
}

namespace {

class MaskedCopyFailureTest : public ScratchTest {};

TEST_F(MaskedCopyFailureTest, FrameIsTracedWithoutItsText) {
  WriteEmulatorIni({{"LOG.LogMode", "4"}});
  FakeDevice device("{session}|10000|ok||");
  g_failNothrowArrays = true;
  const std::string reply = ConsultarStatusOperacional(1, "S3cr3tC0de");
  g_failNothrowArrays = false;
  EXPECT_EQ(reply, "000001|10000|ok||");
  const std::string log = TraceLogText();
  EXPECT_NE(log.find("pSatCmdPkt=[00000047:]CALLOC FAIL!!!"), std::string::npos) << log;
  EXPECT_EQ(log.find("S3cr3tC0de"), std::string::npos);
}

}  // namespace
