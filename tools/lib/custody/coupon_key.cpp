/*
 * Compares the access key slice by slice with the coupon's own fields, then recomputes its check
 * digit. For a cancellation, the cancelled sale's key has its check digit, shop and device tested
 * as well. The first mismatch ends the work with a message that names it. Length and digits are
 * tested before a key is sliced, because the fixed offsets rely on them.
 */
#include "lib/custody/coupon_key.h"

#include <algorithm>
#include <string_view>

#include "lib/core/check_digit.h"

namespace {

// Where each part of the 44 digits stands.
struct KeyPart {
  const char* name;
  std::size_t at, size;
};
// The parts lie end to end and fill the key: 2 + 4 + 14 + 2 + 9 + 6 + 6 + 1 = 44. The same offsets
// slice the cancelled sale's key.
constexpr KeyPart kState{"state code", 0, 2}, kMonth{"year and month", 2, 4}, kCnpj{"CNPJ", 6, 14},
    kModel{"model", 20, 2}, kSerial{"device serial", 22, 9}, kNumber{"coupon number", 31, 6},
    kRandom{"random code", 37, 6}, kDigit{"check digit", 43, 1};

bool Digits(std::string_view s, std::size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field as the key writes it: digits padded with zeros to the part's width.
std::string Padded(const std::string& v, std::size_t width) {
  // A longer value is returned uncut, so it can never equal its part: "123" at width 9 becomes
  // "000000123", but ten digits stay ten.
  return v.size() < width ? std::string(width - v.size(), '0') + v : v;
}

// Empty when the part of key agrees with what the coupon gives for it.
std::string Disagreement(const std::string& key, const KeyPart& part, const std::string& field, const std::string& given) {
  const std::string digits = key.substr(part.at, part.size);
  if (digits == Padded(given, part.size)) return {};
  return "its key's " + std::string(part.name) + " " + digits + " is not its " + field + " (" +
         (given.empty() ? "none" : given) + ")";
}

std::string CheckDigitProblem(const std::string& key, const char* whose) {
  const int digit = Mod11Digit(std::string_view(key).substr(0, 43), 9);
  if (key[43] - '0' == digit) return {};
  return std::string(whose) + " check digit " + key.substr(43) + " is wrong: its digits give " + std::to_string(digit);
}

}  // namespace

std::string KeyProblem(const Coupon& c) {
  if (!Digits(c.key, 44)) return "its key is not 44 digits";
  // The key has a two-digit year: "20240315" gives "2403". A date of another length is compared as
  // it stands.
  const std::string issued = c.dEmi.size() == 8 ? c.dEmi.substr(2, 4) : c.dEmi;
  // The model is tested twice, against the fixed 59 and against ide/mod, so a key and coupon that
  // agree on another model still fail. The order here decides which mismatch is reported.
  const std::pair<KeyPart, std::pair<const char*, std::string>> parts[] = {
      {kState, {"ide/cUF", c.cUF}},         {kMonth, {"ide/dEmi's year and month", issued}},
      {kCnpj, {"emit/CNPJ", c.issuerCnpj}}, {kModel, {"CF-e-SAT model", "59"}},
      {kModel, {"ide/mod", c.mod}},         {kSerial, {"ide/nserieSAT", c.nserieSAT}},
      {kNumber, {"ide/nCFe", c.nCFe}},      {kRandom, {"ide/cNF", c.cNF}},
      {kDigit, {"ide/cDV", c.cDV}}};
  for (const auto& [part, field] : parts)
    if (std::string why = Disagreement(c.key, part, field.first, field.second); !why.empty()) return why;
  if (std::string why = CheckDigitProblem(c.key, "its key's"); !why.empty()) return why;
  if (!c.cancellation) return {};
  if (!Digits(c.chCanc, 44)) return "it cancels no key of a sale";
  if (std::string why = CheckDigitProblem(c.chCanc, "the cancelled sale's key's"); !why.empty()) return why;
  const std::string shop = c.chCanc.substr(kCnpj.at, kCnpj.size), device = c.chCanc.substr(kSerial.at, kSerial.size);
  if (shop != c.issuerCnpj) return "it cancels a sale of another shop (CNPJ " + shop + ", not " + c.issuerCnpj + ")";
  if (device != Padded(c.nserieSAT, kSerial.size)) return "it cancels a sale of another device (" + device + ", not " + c.nserieSAT + ")";
  return {};
}
