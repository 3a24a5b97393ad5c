/*
 * Fits UTF-8 text to a fixed number of columns and writes decimals, dates and identifiers in
 * Brazilian form. Widths are counted in characters, not bytes, so accented letters align. Wrap
 * replaces control codes before it measures, and TwoColumns builds on Wrap. The number helpers
 * work on the decimal string itself, so no digit is lost to floating point.
 */
#include "lib/receipt/text_fit.h"

#include <algorithm>

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character, so skipping them counts characters.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset after n characters of s.
size_t Advance(std::string_view s, size_t n) {
  // Steps over whole characters, so a cut here never splits one; it stops at the end if s is
  // shorter.
  size_t i = 0;
  for (; i < s.size() && n > 0; --n) {
    ++i;
    while (i < s.size() && Continuation(s[i])) ++i;
  }
  return i;
}

std::string Group(std::string digits, size_t size, char separator) {
  std::string out;
  // The first group takes the remainder: "1234567" by threes starts with 1 digit and gives
  // 1.234.567, while "123456" starts with a full 3.
  const size_t first = digits.size() % size == 0 ? size : digits.size() % size;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (i == first || (i > first && (i - first) % size == 0))) out += separator;
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string WithoutControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // C1 codes take two bytes in UTF-8, C2 followed by 80 to 9F. Both are consumed for a single
    // blank, so no half character remains.
    const bool c1 = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    if (c1) ++i;
    out += c1 || c < 0x20 || c == 0x7F ? ' ' : utf8[i];
  }
  return out;
}

size_t Width(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += !Continuation(c);
  return n;
}

std::vector<std::string> Wrap(std::string_view raw, size_t width) {
  // Line breaks and tabs of the document's text are blanks on paper; no
  // control code (C0, DEL, or C1 such as CSI and NEL) reaches a printer.
  std::string clean = WithoutControls(raw);
  // Most lines fit as they are.
  if (Width(clean) <= width && clean.find("  ") == std::string::npos && (clean.empty() || (clean.front() != ' ' && clean.back() != ' ')))
    return {std::move(clean)};
  // The slow path reduces runs of blanks to one and drops those at either end. The width must be
  // at least 1 for the splitting loop to advance.
  const std::string_view text = clean;
  std::vector<std::string> lines;
  std::string line;
  size_t used = 0;  // characters in line
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end;
    if (word.empty()) continue;
    size_t wordWidth = Width(word);
    // The 1 is the blank between words. A word too long for any line also ends the current line
    // here, so its splitting starts on an empty one.
    if (used != 0 && used + 1 + wordWidth > width) {
      lines.push_back(std::move(line));
      line.clear();
      used = 0;
    }
    if (used != 0) {
      line += ' ';
      ++used;
    }
    // At width 10 a word of 23 characters leaves two full lines and a rest of 3, which the next
    // word may join.
    while (used + wordWidth > width) {
      const size_t room = width - used, cut = Advance(word, room);
      line.append(word.substr(0, cut));
      word.remove_prefix(cut);
      wordWidth -= room;
      lines.push_back(std::move(line));
      line.clear();
      used = 0;
    }
    line.append(word);
    used += wordWidth;
  }
  // Text of blanks alone still yields one empty line, so callers such as TwoColumns can use
  // back().
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> TwoColumns(std::string_view left, std::string_view right, size_t width) {
  std::vector<std::string> lines = Wrap(left, width);
  // A right side that fills the width leaves no room for a gap, so it goes below on its own lines.
  if (Width(right) >= width) {
    for (std::string& part : Wrap(right, width)) lines.push_back(std::move(part));
    return lines;
  }
  const size_t room = Width(lines.back()) + 1 + Width(right);
  // With 48 columns, a left side of 40 and a right side of 6 need 47 and share a line with 2
  // blanks between; a right side of 8 would need 49 and moves to a new line.
  if (room > width) lines.emplace_back();
  std::string& last = lines.back();
  last += std::string(width - Width(last) - Width(right), ' ');
  last += right;
  return lines;
}

std::string Money(const std::string& decimal) {
  if (decimal.empty()) return {};
  const bool negative = decimal[0] == '-';
  // The sign is set aside so that it is not counted as a digit when grouping.
  const std::string body = negative ? decimal.substr(1) : decimal;
  const size_t dot = body.find('.');
  std::string whole = body.substr(0, dot), cents = dot == std::string::npos ? "" : body.substr(dot + 1);
  // Two decimals at least, and every decimal the value has: a unit price of
  // 14.995 is 14,995, never rounded away on a fiscal document.
  if (cents.size() < 2) cents.append(2 - cents.size(), '0');
  // ".5" becomes "0,50".
  if (whole.empty()) whole = "0";
  return (negative ? "-" : "") + Group(whole, 3, '.') + "," + cents;
}

std::string Quantity(const std::string& decimal) {
  std::string out = decimal;
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::string FormatCnpj(const std::string& d) {
  // Any other length is returned as it came, not cut into wrong groups.
  if (d.size() != 14) return d;
  return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" + d.substr(12);
}

std::string FormatCpf(const std::string& d) {
  if (d.size() != 11) return d;
  return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
}

std::string FormatDateTime(const std::string& dEmi, const std::string& hEmi) {
  // Parts of unexpected length are shown raw, since the fixed offsets below would not apply.
  if (dEmi.size() != 8 || hEmi.size() != 6) return dEmi + " " + hEmi;
  return dEmi.substr(6, 2) + "/" + dEmi.substr(4, 2) + "/" + dEmi.substr(0, 4) + " " + hEmi.substr(0, 2) + ":" +
         hEmi.substr(2, 2) + ":" + hEmi.substr(4, 2);
}

std::vector<std::string> KeyGroups(const std::string& key, size_t width) {
  // As few lines as the width allows, the groups shared out evenly among them.
  const size_t groups = (key.size() + 3) / 4, fit = std::max<size_t>(1, (width + 1) / 5);
  const size_t lines = (groups + fit - 1) / fit, perLine = (groups + lines - 1) / lines;
  std::vector<std::string> out;
  for (size_t g = 0; g < groups; ++g) {
    if (g % perLine == 0) out.emplace_back();
    else out.back() += ' ';
    out.back() += key.substr(g * 4, 4);
  }
  return out;
}

bool Positive(const std::string& decimal) {
  // Looks for a nonzero digit without converting, so even "0.001" counts as positive.
  if (decimal.empty() || decimal[0] == '-') return false;
  for (char c : decimal)
    if (c >= '1' && c <= '9') return true;
  return false;
}
