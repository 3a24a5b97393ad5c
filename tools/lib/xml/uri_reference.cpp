/*
 * Checks whether a text is a URI or a relative reference by moving one index, i_, over it without
 * building anything. Absolute reads a scheme and its colon, Relative starts without them, and both
 * end in Path, whose Rest demands that the whole text was used. The empty text passes as a
 * relative reference.
 */
#include "lib/xml/uri_reference.h"

#include <cstddef>

namespace {

// The grammar read left to right: an absolute URI is tried first, then a
// relative reference from the start again.
class UriReference {
 public:
  explicit UriReference(std::string_view s) : s_(s) {}
  bool Valid() {
    if (Absolute()) return true;
    // The failed attempt has moved the index, so the second reading must start from zero again.
    i_ = 0;
    return Relative();
  }

 private:
  static bool Alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool Hex(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  bool More() const { return i_ < s_.size(); }
  // Gives NUL at the end, so callers can compare the current character without a bounds test.
  char Cur() const { return More() ? s_[i_] : '\0'; }
  // One unreserved, sub-delims or percent-encoded character, or one of extra.
  bool Take(std::string_view extra) {
    const char c = Cur();
    if (!More()) return false;
    if (c == '%') {
      // Both hex digits must be within the text: "%4" fails, "%4A" moves on by three.
      if (i_ + 2 >= s_.size() || !Hex(s_[i_ + 1]) || !Hex(s_[i_ + 2])) return false;
      i_ += 3;
      return true;
    }
    if (Alpha(c) || Digit(c) || std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos ||
        extra.find(c) != std::string_view::npos)
      return ++i_, true;
    return false;
  }
  void Segment() { while (Take(":@")) {} }
  void PathAbempty() {
    while (Cur() == '/') ++i_, Segment();
  }
  bool Authority() {
    const std::size_t start = i_;
    while (Take(":")) {}
    // User information is known only by the '@' after it. In "host:80" the loop runs to the end,
    // finds none, and goes back to read "host" as the host.
    if (Cur() == '@') ++i_;
    else i_ = start;
    if (Cur() == '[') {
      while (More() && Cur() != ']') ++i_;
      if (Cur() != ']') return false;
      ++i_;
    } else {
      while (Take("")) {}
    }
    if (Cur() == ':') {
      ++i_;
      if (!Digit(Cur())) return false;
      // A port that an int holds.
      long long port = 0;
      while (Digit(Cur()) && port <= 2147483647) port = port * 10 + (s_[i_++] - '0');
      // The loop stops at the first value above the limit, so the long long cannot overflow
      // however many digits follow.
      if (port > 2147483647) return false;
    }
    return true;
  }
  // What follows a path: a query, a fragment, and then the end.
  bool Rest() {
    if (Cur() == '?') {
      ++i_;
      while (Take(":@/?")) {}
    }
    if (Cur() == '#') {
      ++i_;
      while (Take(":@/?[]")) {}
    }
    return !More();
  }
  bool Path(bool colonFirst) {
    if (s_.substr(i_, 2) == "//") {
      i_ += 2;
      if (!Authority()) return false;
      PathAbempty();
    } else if (Cur() == '/') {
      ++i_;
      Segment();
      PathAbempty();
    } else {
      // Without a scheme the first segment may hold no colon: "1a:b" stops at the colon and fails
      // in Rest, while "./1a:b" passes.
      while (Take(colonFirst ? ":@" : "@")) {}
      PathAbempty();
    }
    return Rest();
  }
  bool Absolute() {
    if (!Alpha(Cur())) return false;
    while (Alpha(Cur()) || Digit(Cur()) || Cur() == '+' || Cur() == '-' || Cur() == '.') ++i_;
    if (Cur() != ':') return false;
    ++i_;
    return Path(true);
  }
  bool Relative() { return Path(false); }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

bool IsUriReference(std::string_view text) { return UriReference(text).Valid(); }
