// What kind of program or library a file is, from its first bytes: a Linux
// (ELF) or Windows (PE) binary, its bits and its processor. Another maker's
// 32-bit DLL given to a 64-bit tool is told by this, before the system's own
// error number.
#pragma once

#include <string>
#include <string_view>

enum class BinaryFormat { kNone, kElf, kPe };

struct BinaryKind {
  BinaryFormat format = BinaryFormat::kNone;
  int bits = 0;         // 32 or 64
  std::string machine;  // "x86", "x86-64", "ARM", "ARM64", or the header's number
};

// The first bytes of the file: 4096 are enough for every header read here.
inline constexpr std::size_t kBinaryHeadBytes = 4096;
BinaryKind KindOfBinary(std::string_view head);
// "a 32-bit Windows library (x86)"
std::string DescribeLibrary(const BinaryKind& kind);
// Why a library of kind cannot be loaded by a program of kind self, with the
// tool to use instead; empty when it can.
std::string WhyNotLoadable(const BinaryKind& kind, const BinaryKind& self, const std::string& tool);
