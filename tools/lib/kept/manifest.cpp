/*
 * Writes and reads the two manifest texts, working on strings and leaving the files to the caller.
 * Each reader takes what its writer gives, and also CRLF line ends, as an editor may leave them.
 * Both readers fail at the first bad line with its number, and the output vector may then hold the
 * rows before it.
 */
#include "lib/kept/manifest.h"

#include <cctype>
#include <cstring>

namespace {

// The column order is shared by three places: this line, the writing in ManifestCsv and the
// indexes in ReadManifestCsv. They must change together.
constexpr char kHeader[] = "file,key,kind,issued,total,buyer,session,source,sha256";

std::string Quoted(const std::string& v) {
  // Plain values go unquoted; a value such as a "b" is free of commas but still becomes "a ""b""".
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) out += c == '"' ? "\"\"" : std::string(1, c);
  return out + "\"";
}

// The fields of one CSV record from text at *at (quotes as RFC 4180 has them).
bool Record(const std::string& text, size_t* at, std::vector<std::string>* fields) {
  // Starts with one empty field, so an empty line counts as a record of one field and fails the
  // nine-field test.
  fields->assign(1, "");
  bool quoted = false;
  for (size_t i = *at; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') fields->back() += c;
      else if (i + 1 < text.size() && text[i + 1] == '"') fields->back() += '"', ++i;
      else quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields->emplace_back();
    } else if (c == '\n') {
      *at = i + 1;
      // Drops the CR of a CRLF line end.
      if (!fields->back().empty() && fields->back().back() == '\r') fields->back().pop_back();
      return true;
    } else {
      fields->back() += c;
    }
  }
  *at = text.size();
  // A last line without a newline is a record; a text that ends inside quotes is not.
  return !quoted;
}

bool Hex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A cell that a spreadsheet would run as a formula (=, +, -, @, a tab or a
// CR first) starts with an apostrophe, which the spreadsheet shows as text.
std::string Guarded(const std::string& v) {
  return !v.empty() && std::strchr("=+-@\t\r", v[0]) != nullptr ? "'" + v : v;
}

// Undoes Guarded: '=x.sat becomes =x.sat again, while 'x.sat keeps its apostrophe because Guarded
// would not have put it there.
std::string Unguarded(const std::string& v) {
  return v.size() > 1 && v[0] == '\'' && std::strchr("=+-@\t\r", v[1]) != nullptr ? v.substr(1) : v;
}

}  // namespace

std::string ManifestCsv(const std::vector<ManifestRow>& rows) {
  std::string out = std::string(kHeader) + "\n";
  for (const ManifestRow& r : rows) {
    for (const std::string* v : {&r.file, &r.key, &r.kind, &r.issued, &r.total, &r.buyer, &r.session})
      out += Quoted(*v) + ",";
    out += Quoted(Guarded(r.source)) + ",";
    out += r.sha256 + "\n";
  }
  return out;
}

bool ReadManifestCsv(const std::string& text, std::vector<ManifestRow>* rows, std::string* error) {
  size_t at = 0;
  std::vector<std::string> f;
  // The header is compared as raw text; sizeof counts the closing NUL, hence the 1 taken off.
  if (!Record(text, &at, &f) || text.compare(0, sizeof kHeader - 1, kHeader) != 0 || f.size() != 9) {
    *error = "its first line is not \"" + std::string(kHeader) + "\"";
    return false;
  }
  rows->clear();
  // Counts records, with the header as 1, so a line break inside quotes does not advance it.
  for (int line = 2; at < text.size(); ++line) {
    if (!Record(text, &at, &f) || f.size() != 9 || !Hex64(f[8])) {
      *error = "line " + std::to_string(line) + " is not a row of nine fields ending in a SHA-256";
      return false;
    }
    rows->push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], Unguarded(f[7]), f[8]});
  }
  return true;
}

std::string ManifestSha256(const std::vector<ManifestRow>& rows, const std::string& csvSha256) {
  std::string out;
  for (const ManifestRow& r : rows) out += r.sha256 + "  " + r.file + "\n";
  return out + csvSha256 + "  " + kManifestCsv + "\n";
}

bool ReadHashLines(const std::string& text, std::vector<HashLine>* lines, std::string* error) {
  lines->clear();
  size_t from = 0;
  for (int n = 1; from < text.size(); ++n) {
    size_t end = text.find('\n', from);
    // A last line without a newline still counts; from then lies past the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "<hash>  <name>", or "<hash> *<name>" as sha256sum writes binary mode.
    if (line.size() < 67 || !Hex64(line.substr(0, 64)) || line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) {
      *error = "line " + std::to_string(n) + " is not \"<SHA-256>  <file>\"";
      return false;
    }
    // 64 digits and two separators put the name at 66, which is why a line needs at least 67
    // characters.
    lines->push_back({line.substr(0, 64), line.substr(66)});
  }
  return true;
}
