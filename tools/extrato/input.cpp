/*
 * Finds the CF-e XML in whatever the user supplies. Input whose first visible character is "<" is
 * passed on as XML from there; anything else is taken as a device's reply line, split at "|",
 * checked for a return code that carries a CF-e, and its seventh field decoded from Base64. The
 * XML itself is not parsed here. On failure the reason goes to error, and xml may already hold
 * part of a broken decoding.
 */
#include "extrato/input.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Base64 as devices send it: line breaks and blanks between groups are
// allowed (some break the text into CR LF lines), anything else is not.
bool DecodeBase64(const std::string& text, std::string* out) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<int, 256> value{};
  // -1 marks bytes outside the alphabet, since 0 is the value of "A".
  value.fill(-1);
  for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = i;
  std::uint32_t bits = 0;
  int count = 0, padding = 0;
  out->clear();
  out->reserve(text.size() / 4 * 3);
  for (char ch : text) {
    if (ch == '\r' || ch == '\n' || ch == ' ' || ch == '\t') continue;
    if (ch == '=') {
      ++padding;
      continue;
    }
    const int v = value[static_cast<unsigned char>(ch)];
    // Once a "=" is seen, only blanks and further "=" may follow.
    if (v < 0 || padding > 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    // Four characters of 6 bits make three bytes: "TWFu" gives "Man".
    if (++count == 4) {
      out->push_back(static_cast<char>(bits >> 16));
      out->push_back(static_cast<char>(bits >> 8));
      out->push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // One leftover character has 6 bits, too few for a byte. Absent padding is accepted; more than
  // two "=" is not.
  if (count == 1 || padding > 2) return false;
  if (count == 2) out->push_back(static_cast<char>(bits >> 4));
  // Three characters hold 18 bits: two bytes, and 2 bits dropped, so "TWE=" gives "Ma".
  if (count == 3) {
    out->push_back(static_cast<char>(bits >> 10));
    out->push_back(static_cast<char>(bits >> 2));
  }
  return true;
}

// Empty fields are kept, so positions stay fixed: "a||b" has three.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char ch : line) {
    if (ch == '|') fields.emplace_back();
    else fields.back() += ch;
  }
  return fields;
}

// Skips a UTF-8 byte order mark, then blanks.
size_t FirstNonBlank(const std::string& s) {
  size_t i = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  return i;
}

}  // namespace

bool DocumentOf(const std::string& input, std::string* xml, std::string* error) {
  const size_t start = FirstNonBlank(input);
  if (start < input.size() && input[start] == '<') {
    *xml = input.substr(start);
    return true;
  }
  std::string line = input.substr(start);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  const std::vector<std::string> f = Split(line);
  // A five-character second field is the sign of a reply line.
  if (f.size() < 2 || f[1].size() != 5) {
    *error = "nem XML de CF-e nem linha de resposta do SAT";
    return false;
  }
  // The issued sale (06000) and cancellation (07000), also as the session
  // queries hand them back.
  if (f[1] != "06000" && f[1] != "07000") {
    *error = "resposta do SAT sem CF-e: código de retorno " + f[1] + (f.size() > 2 ? ", código " + f[2] : "") +
             (f.size() > 3 && !f[3].empty() ? " (" + f[3] + ")" : "");
    return false;
  }
  if (f.size() < 7 || f[6].empty()) {
    *error = "resposta " + f[1] + " sem o campo do CF-e (campo 7)";
    return false;
  }
  if (!DecodeBase64(f[6], xml)) {
    *error = "o campo do CF-e (campo 7) não é Base64";
    return false;
  }
  return true;
}
