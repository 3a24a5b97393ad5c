// The SAT frame utilities: the wire's control bytes and checksum, frame
// builders, field-by-field frame tracing, and the masking of secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr unsigned char STX = 0x02, ETX = 0x03, ACK = 0x06, NAK = 0x15;
inline constexpr std::size_t kSatBlockSize = 16384;

// Sum of the payload modulo 256; a sum equal to ETX is sent as 0x04 so that
// the checksum byte can never end the frame.
constexpr unsigned char SatChecksumOfSum(unsigned char sum) { return sum == ETX ? 0x04 : sum; }
// The sum of n bytes modulo 256, a lane per byte of the machine's word at a
// time: frames run to megabytes, and this is the one pass over each byte.
inline unsigned char SatByteSum(const unsigned char* p, std::size_t n) {
  using Word = std::uintptr_t;  // a wider word on a 32-bit machine is two halves at every step
  constexpr Word kHigh = ~Word{0} / 0xFF * 0x80;
  Word lanes = 0;
  std::size_t i = 0;
  for (; i + sizeof(Word) <= n; i += sizeof(Word)) {
    Word w;
    std::memcpy(&w, p + i, sizeof w);
    lanes = ((lanes & ~kHigh) + (w & ~kHigh)) ^ ((lanes ^ w) & kHigh);  // a byte sum per lane, no carries between
  }
  unsigned char sum = 0;
  for (std::size_t lane = 0; lane < sizeof(Word); ++lane) sum = static_cast<unsigned char>(sum + (lanes >> (8 * lane)));
  for (; i < n; ++i) sum = static_cast<unsigned char>(sum + p[i]);
  return sum;
}
inline unsigned char SatChecksum(const unsigned char* payload, std::size_t n) {
  return SatChecksumOfSum(SatByteSum(payload, n));
}

std::uint8_t SAT_API_CalcCkeckSum(const char* message, std::uint32_t length);
std::int32_t SAT_API_CreatePacket(const char* message, std::uint32_t length, char* packet,
                                  std::int32_t* packetLength);

std::int32_t SAT_API_CmdPktParcer(const char* frame, std::int32_t length);
std::int32_t SAT_API_RspPktParcer(const char* frame, std::uint32_t length);
std::int32_t SAT_API_DecodeSatCmd(const void* parameter, std::uint32_t length);

// Byte ranges of the command frame now being built that hold activation
// codes. Every text written to a log from the command frame masks them.
void SAT_SecretsClear();
void SAT_SecretsAdd(std::size_t begin, std::size_t end);
// Where the last recorded code ends (0 when none): nothing past it is masked.
std::size_t SAT_SecretsEnd();
// Masks the secret ranges within a copy of the frame's bytes
// [frameOffset, frameOffset + len), held at window.
void SAT_SecretsMask(char* window, std::size_t frameOffset, std::size_t len);
// The command frame's text as a log may show it: the frame itself when it holds
// no secret, else a masked copy in scratch (of at least len + 1 bytes).
const char* SAT_SecretsMaskedText(const char* frame, std::size_t len, char* scratch);
