/*
 * Recognises an ELF or PE binary from its leading bytes and explains in words why one binary
 * cannot load another. KindOfBinary picks the reader by the file's first bytes, and a header that
 * is cut short or has unexpected values leaves the kind at kNone. WhyNotLoadable then compares two
 * such kinds, the library's and the running program's, and builds its message from
 * DescribeLibrary.
 */
#include "lib/core/binary_kind.h"

#include <cstdint>

namespace {

struct Machine {
  unsigned number;
  const char* name;
};
constexpr Machine kElfMachines[] = {{3, "x86"}, {62, "x86-64"}, {40, "ARM"}, {183, "ARM64"}};
constexpr Machine kPeMachines[] = {{0x14C, "x86"}, {0x8664, "x86-64"}, {0x1C4, "ARM"}, {0xAA64, "ARM64"}};

template <std::size_t N>
std::string MachineName(const Machine (&table)[N], unsigned number) {
  for (const Machine& m : table)
    if (m.number == number) return m.name;
  // A processor outside the table keeps its number, so two unlisted ones still compare as
  // different.
  return "machine " + std::to_string(number);
}

unsigned Little(std::string_view s, std::size_t at, int bytes) {
  unsigned v = 0;
  // Starts at the highest byte, so the bytes 3E 00 give 62. The caller must have checked that all
  // the bytes lie within s.
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
  return v;
}

BinaryKind ElfKind(std::string_view head) {
  BinaryKind k;
  // 20 bytes reach just past the machine number, which takes bytes 18 and 19.
  if (head.size() < 20 || (head[4] != 1 && head[4] != 2) || head[5] != 1) return k;  // little-endian only
  k.format = BinaryFormat::kElf;
  k.bits = head[4] == 1 ? 32 : 64;
  k.machine = MachineName(kElfMachines, Little(head, 18, 2));
  return k;
}

BinaryKind PeKind(std::string_view head) {
  BinaryKind k;
  // This makes the read at 0x3C possible and also keeps head.size() - 26 below from wrapping under
  // zero.
  if (head.size() < 0x40) return k;
  // The file chooses this offset, so it is checked against the size before use: 26 bytes must
  // follow it, 24 up to the magic and 2 for the magic itself.
  const std::size_t pe = Little(head, 0x3C, 4);
  // The signature, the file header (machine at 4) and the optional header's magic (at 24).
  if (pe > head.size() - 26 || head.substr(pe, 4) != std::string_view("PE\0\0", 4)) return k;
  const unsigned magic = Little(head, pe + 24, 2);
  if (magic != 0x10B && magic != 0x20B) return k;
  k.format = BinaryFormat::kPe;
  k.bits = magic == 0x10B ? 32 : 64;
  k.machine = MachineName(kPeMachines, Little(head, pe + 4, 2));
  return k;
}

// kNone would come out as "Linux", so the callers rule it out first.
const char* SystemOf(BinaryFormat f) { return f == BinaryFormat::kPe ? "Windows" : "Linux"; }

}  // namespace

BinaryKind KindOfBinary(std::string_view head) {
  if (head.substr(0, 4) == "\x7F" "ELF") return ElfKind(head);
  if (head.substr(0, 2) == "MZ") return PeKind(head);
  return {};
}

std::string DescribeLibrary(const BinaryKind& kind) {
  if (kind.format == BinaryFormat::kNone) return "no library (neither a Linux nor a Windows binary)";
  return "a " + std::to_string(kind.bits) + "-bit " + SystemOf(kind.format) + " library (" + kind.machine + ")";
}

std::string WhyNotLoadable(const BinaryKind& kind, const BinaryKind& self, const std::string& tool) {
  if (kind.format == BinaryFormat::kNone) return DescribeLibrary(kind);
  if (self.format == BinaryFormat::kNone) return {};  // nothing to compare with: the system decides
  const std::string what = DescribeLibrary(kind);
  if (kind.format != self.format)
    return what + ": this " + tool + " runs on " + SystemOf(self.format) + " and loads " + SystemOf(self.format) +
           " libraries; use the " + SystemOf(kind.format) + " " + tool;
  // Reached only when both are for the same system.
  if (kind.bits != self.bits || kind.machine != self.machine)
    return what + ": this " + tool + " is " + std::to_string(self.bits) + "-bit (" + self.machine + "); use the " +
           std::to_string(kind.bits) + "-bit " + tool + (kind.format == BinaryFormat::kPe ? ".exe" : "") + " (" +
           kind.machine + ")";
  return {};
}
