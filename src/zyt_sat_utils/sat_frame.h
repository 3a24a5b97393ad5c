// The frame of the wire, both ways: STX, the payload, one checksum byte, ETX.
// The command line is built as STX payload ETX and sealed in place, the ETX
// moving one byte on to make room for the checksum before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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


// Seals the line of len bytes at bytes (STX payload ETX, with room for two
// more): the checksum takes the ETX's place, the ETX and a NUL follow it.
// The frame is then len + 1 bytes.
inline void SatSealInPlace(unsigned char* bytes, std::size_t len) {
  bytes[len] = bytes[len - 1];
  bytes[len - 1] = SatChecksum(bytes + 1, len - 2);
  bytes[len + 1] = '\0';
}

// The whole frame of a payload.
inline std::string SatFrameOf(std::string_view payload) {
  std::string frame;
  frame.reserve(payload.size() + 3);
  frame.push_back(static_cast<char>(STX));
  frame.append(payload);
  frame.push_back(static_cast<char>(SatChecksum(reinterpret_cast<const unsigned char*>(payload.data()), payload.size())));
  frame.push_back(static_cast<char>(ETX));
  return frame;
}

// Whether len bytes from STX to ETX carry the checksum of their payload.
inline bool SatFrameIntact(const unsigned char* frame, std::size_t len) {
  return len >= 3 && frame[0] == STX && frame[len - 1] == ETX && SatChecksum(frame + 1, len - 3) == frame[len - 2];
}
