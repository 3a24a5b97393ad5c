// Frame builders that work in a separate buffer; the exchange frames its
// commands in place instead.
#include <cstdint>
#include <cstring>

#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/trace_log.h"

namespace {
// Keeps the low 32 bits of a pointer, the width that the %08Xh fields of the trace print.
unsigned AddressOf(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }
}  // namespace

// A leading STX is left out of the sum, so a message gives the same value with or without it,
// provided length counts it. A result of 0 also stands for a refused message: with 10 characters
// in message, a length of 7 passes and 6 is refused.
std::uint8_t SAT_API_CalcCkeckSum(const char* message, std::uint32_t length) {
  // The length test is unsigned on purpose: a message under 3 characters gives 0.
  if (message == nullptr || length == 0 || length < std::strlen(message) - 3) {
    TRACE(pLogZytSatUtils, kInf, kSiteFull, " ucCheckSum[%02Xh]=NULL iBufLen[%02d] < pBuf[%04d:%s]-3\n", 0,
          static_cast<int>(length), message ? static_cast<int>(std::strlen(message)) : 0, message ? message : "");
    return 0;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(message);
  const std::uint32_t first = bytes[0] == STX ? 1 : 0;
  return SatChecksum(bytes + first, length - first);
}

// packet needs room for length + 3 bytes: an STX if message has none, the checksum and ETX. No
// terminating zero is written after them, while message itself must have one, since the checksum
// takes its strlen.
std::int32_t SAT_API_CreatePacket(const char* message, std::uint32_t length, char* packet,
                                  std::int32_t* packetLength) {
  if (message == nullptr || packet == nullptr || packetLength == nullptr) {
    TRACE(pLogZytSatUtils, kErr, kSiteFull, " rc[%06d]ER:INVALID_PARAM pSatMsg[%08Xh] pSatPkt[%08Xh] piSatPktLen[%08Xh]\n",
          -1, AddressOf(message), AddressOf(packet), AddressOf(packetLength));
    return -1;
  }
  const bool hasStx = static_cast<unsigned char>(message[0]) == STX;
  std::size_t n = 0;
  if (!hasStx) packet[n++] = static_cast<char>(STX);
  std::memcpy(packet + n, message, length);
  n += length;
  const std::uint8_t cks = SAT_API_CalcCkeckSum(message, length);
  packet[n++] = static_cast<char>(cks);
  packet[n++] = static_cast<char>(ETX);
  // A zero checksum is only traced; the packet is still returned as complete.
  if (cks == 0) {
    TRACE(pLogZytSatUtils, kInf, kSiteFull, " rc-2=CHECKSUM=0x00!!!!!!\n");
    TRACE(pLogZytSatUtils, kInf, kSiteFull, " rc-1=ETX\n");
    TRACE(pLogZytSatUtils, kInf, kSiteFull, " pSatPkt[%04d:%.*s<0x00><ETX>]\n", static_cast<int>(n),
          static_cast<int>(n - 2), packet);
  }
  *packetLength = static_cast<std::int32_t>(n);
  return *packetLength;
}
