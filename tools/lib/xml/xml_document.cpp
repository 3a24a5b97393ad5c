// The project's own reader of a whole document: one pass that checks what
// XML 1.0 makes a document well-formed and records each element as it
// opens. Texts stay views of the input unless a reference, a CR or a second
// piece of text makes a copy necessary.
#include "lib/xml/xml_document.h"

#include <algorithm>
#include <array>

#include "lib/xml/uri_reference.h"

namespace {

// libxml2's own limit, which this reader keeps.
constexpr std::size_t kMaxDepth = 256;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Surrogates, U+FFFE, U+FFFF and the control characters other than tab, LF and CR fall outside
// these ranges. Reference applies the same test to the number it reads, so "&#0;" cannot bring in
// what the raw input may not hold.
bool IsChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The ASCII bytes by what they may be: a name's first character, one of its
// others, or plain character data (neither markup, a reference, a CR, ']'
// nor a control character).
enum : unsigned char { kNameStart = 1, kNamePart = 2, kPlainText = 4 };
// Built at compile time, so the scanning loops classify an ASCII byte with one lookup. The index
// must be below 128: callers test the byte first, as an unsigned char. ']' is kept out of the
// plain bytes so that CharData stops there and looks for "]]>"; a colon counts as a name character
// here, and QualifiedName judges its place later.
constexpr std::array<unsigned char, 128> kAscii = [] {
  std::array<unsigned char, 128> t{};
  for (int c = 0; c < 128; ++c) {
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    const bool part = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    const bool plain = (c >= 0x20 || c == '\t' || c == '\n') && c != '<' && c != '&' && c != ']';
    t[c] = static_cast<unsigned char>((start ? kNameStart : 0) | (part ? kNamePart : 0) | (plain ? kPlainText : 0));
  }
  return t;
}();

// Colon passes as a name start, as in plain XML names. NameStartsAt is the stricter test, for the
// character that follows a prefix.
bool IsNameStart(std::uint32_t c) {
  if (c < 0x80) return kAscii[c] & kNameStart;
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(std::uint32_t c) {
  if (c < 0x80) return kAscii[c] & kNamePart;
  return IsNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The code point of the UTF-8 sequence at p (its length in *n), or -1 for
// bytes that are no shortest-form UTF-8 of a Unicode scalar value.
long DecodeUtf8(const char* p, const char* end, std::size_t* n) {
  // At least one byte must be left, since the first is read unchecked. *n is set on success alone.
  // For C3 A7 the length is 2, the mask 0x7F >> 2 = 0x1F leaves 3, and 3 << 6 | 0x27 gives 0xE7.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (u[0] < 0x80) return *n = 1, u[0];
  // A first byte from 0x80 to 0xC1 gets length 0: it is a continuation byte, or C0 or C1, which
  // could only begin an overlong form.
  std::size_t len = u[0] >= 0xF0 ? 4 : u[0] >= 0xE0 ? 3 : u[0] >= 0xC2 ? 2 : 0;
  if (len == 0 || u[0] > 0xF4 || len > left) return -1;
  std::uint32_t c = u[0] & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if ((u[i] & 0xC0) != 0x80) return -1;
    c = c << 6 | (u[i] & 0x3F);
  }
  // Indexed by length: the least code point that needs that many bytes. E0 80 80 decodes to 0,
  // below 0x800, and is refused, so a character has one accepted spelling and names can be
  // compared byte for byte.
  constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kShortest[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  *n = len;
  return static_cast<long>(c);
}

// The inverse of DecodeUtf8: 0xE7 becomes 0xC0 | 3 and 0x80 | 0x27, the bytes C3 A7. It does not
// check c; Reference passes it through IsChar first.
void AppendUtf8(std::string* out, std::uint32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | c >> 6);
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | c >> 12);
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | c >> 18);
    *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The one encoding read: a CF-e is UTF-8.
bool IsUtf8Name(std::string_view name) {
  // Folds ASCII letters by hand, so the result does not depend on the locale: "UTF-8", "Utf-8" and
  // "utf8" all match.
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "utf-8" || lower == "utf8";
}

// The length is compared first, so this can be called with p at end, or with fewer bytes left than
// s has.
bool StartsWith(const char* p, const char* end, std::string_view s) {
  return static_cast<std::size_t>(end - p) >= s.size() && std::string_view(p, s.size()) == s;
}

// A text made of pieces: a view of the input while it is one piece as it
// stands, a copy in the document's store once it is more.
class Pieces {
 public:
  explicit Pieces(std::deque<std::string>* store) : store_(store) {}
  // Empty pieces are dropped, so an empty run before a reference or between two tags does not
  // force a copy. For "a&amp;b" the view holds "a", Own copies it, Reference appends '&', and "b"
  // is appended to the copy.
  void Add(std::string_view s) {
    if (s.empty()) return;
    if (owned_ != nullptr) {
      owned_->append(s);
    } else if (view_.empty()) {
      view_ = s;
    } else {
      Own()->append(s);
    }
  }
  // Moves the text into the store, starting from what the view held; from then on the view is
  // stale and Text ignores it. The store is a deque because adding at its end leaves earlier
  // strings where they are, so views of them handed to elements stay good.
  std::string* Own() {
    if (owned_ == nullptr) owned_ = &store_->emplace_back(view_);
    return owned_;
  }
  std::string_view Text() const { return owned_ != nullptr ? std::string_view(*owned_) : view_; }

 private:
  std::deque<std::string>* store_;
  std::string_view view_;
  std::string* owned_ = nullptr;
};

}  // namespace

// Reads one document in one Run. Methods move p_ forward and report a fault by returning Fail's
// false, which each caller passes straight up. Nesting is kept in open_, not in recursive calls,
// so deep input does not use up the call stack. Names and unchanged texts point into the input,
// which must therefore outlive the document.
class XmlReader {
 public:
  XmlReader(std::string_view text, XmlDocument* d) : begin_(text.data()), p_(begin_), end_(begin_ + text.size()), d_(*d) {}

  // The document is emptied first, so pointers and views obtained from an earlier read of it are
  // no longer valid. On failure the elements recorded up to the fault stay in it: the result must
  // be checked before they are used.
  bool Run(std::string* error) {
    d_.elements_.clear();
    d_.attributes_.clear();
    d_.namespaces_.clear();
    d_.decoded_.clear();
    // A guess of one element per 32 bytes, to spare regrowth: 3200 bytes of input reserve room for
    // 100. More elements than that still fit.
    d_.elements_.reserve(static_cast<std::size_t>(end_ - begin_) / 32);
    if (StartsWith(p_, end_, "\xEF\xBB\xBF")) p_ += 3;
    const bool ok = Prolog() && Content() && Epilog();
    // A DTD is flagged by Prolog without a call to Fail, so at_ and why_ are unset in that case
    // and Where must not be called.
    if (!ok) *error = dtd_ ? "a DTD is not allowed" : Where() + why_;
    return ok;
  }

 private:
  struct Open {
    // Its place in the document's elements. An index is kept and not a pointer, since adding
    // elements can move them.
    std::uint32_t index;
    // 0 while there is no child. The root has index 0 and is nobody's child, so 0 is free to mean
    // "none" here and in firstChild and nextSibling.
    std::uint32_t lastChild;
    Pieces run;  // the character data since the last child began or ended
    std::size_t scope;  // the bindings in force before this element's
  };

  // An attribute of the start tag being read, declarations included.
  struct Raw {
    std::string_view name, value;
    // Where the attribute's name begins. Namespace checks run after the whole tag is read, when p_
    // has moved on, and report this place.
    const char* at;
  };

  // Returns false so that a caller can record the fault and leave in one statement.
  bool Fail(const char* at, std::string why) {
    at_ = at;
    why_ = std::move(why);
    return false;
  }

  // Lines and columns are counted from the start only once a fault is reported, so the pass itself
  // keeps no count. Both begin at 1, and the column counts bytes: after "é" in UTF-8 the next
  // character is two columns on. A byte order mark counts towards the first line.
  std::string Where() const {
    const char* at = std::min(at_, end_);
    std::size_t line = 1;
    const char* lineStart = begin_;
    for (const char* q = begin_; q < at; ++q)
      if (*q == '\n') ++line, lineStart = q + 1;
    return "line " + std::to_string(line) + " column " + std::to_string(at - lineStart + 1) + ": ";
  }

  bool SkipSpace() {
    // The result tells whether there was a blank at all, which StartTag and Declaration need where
    // one is required as a separator.
    const char* from = p_;
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    return p_ > from;
  }

  // One character of the document: false (and the fault) for bytes that are
  // no UTF-8 or a character XML forbids.
  bool NextChar(std::uint32_t* c, std::size_t* n) {
    // p_ must be before end_. It is not moved here, so Name can look at a character and leave it
    // unread when it does not belong to the name.
    const long v = DecodeUtf8(p_, end_, n);
    if (v < 0) return Fail(p_, "Input is not proper UTF-8");
    if (!IsChar(static_cast<std::uint32_t>(v))) return Fail(p_, "Char 0x" + Hex(v) + " out of allowed range");
    *c = static_cast<std::uint32_t>(v);
    return true;
  }

  // Past one character beyond ASCII, once it is found sound.
  bool SkipChar() {
    std::uint32_t c = 0;
    std::size_t n = 0;
    if (!NextChar(&c, &n)) return false;
    p_ += n;
    return true;
  }

  static std::string Hex(long v) {
    // Digits are put in front as the low four bits are taken off, so 0xFFFE comes out as "FFFE".
    // The loop runs once before its test, which gives "0" for zero.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do out.insert(out.begin(), kDigits[v & 0xF]), v >>= 4;
    while (v != 0);
    return out;
  }

  bool Name(std::string_view* name) {
    // On success p_ stands at the first character that cannot be part of a name, and the view is
    // of the input itself. ASCII goes through the table; other bytes are decoded, and a malformed
    // sequence fails the document instead of ending the name.
    const char* from = p_;
    std::uint32_t c = 0;
    std::size_t n = 0;
    if (p_ >= end_) return Fail(p_, "a name expected");
    if (static_cast<unsigned char>(*p_) < 0x80) {
      if (!(kAscii[static_cast<unsigned char>(*p_)] & kNameStart)) return Fail(p_, "a name expected");
      ++p_;
    } else {
      if (!NextChar(&c, &n)) return false;
      if (!IsNameStart(c)) return Fail(p_, "a name expected");
      p_ += n;
    }
    while (p_ < end_) {
      const auto b = static_cast<unsigned char>(*p_);
      if (b < 0x80) {
        if (!(kAscii[b] & kNamePart)) break;
        ++p_;
        continue;
      }
      if (!NextChar(&c, &n)) return false;
      if (!IsNameChar(c)) break;
      p_ += n;
    }
    *name = std::string_view(from, static_cast<std::size_t>(p_ - from));
    return true;
  }

  // After '&': the character it stands for, appended to out.
  bool Reference(std::string* out) {
    // p_ is at the '&' on entry and after the ';' on success. The character is appended as data
    // and not scanned again, so "&lt;" cannot open a tag and "&#xD;" stays a CR although a raw CR
    // becomes LF.
    const char* at = p_;
    ++p_;
    if (p_ < end_ && *p_ == '#') {
      ++p_;
      const bool hex = p_ < end_ && *p_ == 'x';
      if (hex) ++p_;
      std::uint32_t v = 0;
      const char* digits = p_;
      for (; p_ < end_ && *p_ != ';'; ++p_) {
        const char c = *p_;
        int d = c >= '0' && c <= '9' ? c - '0' : -1;
        if (hex && d < 0) d = c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return Fail(at, "invalid character reference");
        v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // Tested after each digit, so v cannot overflow 32 bits however many digits follow: the
        // largest value carried on is 0x10FFFF, and times 16 plus 15 that still fits. "&#x41;"
        // goes 4, then 4 * 16 + 1 = 65, 'A'.
        if (v > 0x10FFFF) return Fail(at, "invalid character reference");
      }
      // The second test catches "&#;" and "&#x;", which have no digits.
      if (p_ >= end_ || p_ == digits) return Fail(at, "invalid character reference");
      ++p_;
      if (!IsChar(v)) return Fail(at, "xmlParseCharRef: invalid xmlChar value " + std::to_string(v));
      AppendUtf8(out, v);
      return true;
    }
    std::string_view name;
    if (!Name(&name)) return false;
    if (p_ >= end_ || *p_ != ';') return Fail(p_, "EntityRef: expecting ';'");
    ++p_;
    // The five names XML predefines are all there can be, since a DTD, where others would be
    // declared, is refused.
    static constexpr std::pair<std::string_view, char> kPredefined[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& [n, c] : kPredefined)
      if (n == name) return *out += c, true;
    return Fail(at, "Entity '" + std::string(name) + "' not defined");
  }

  // Character data up to the next '<' (or the end), into text.
  bool CharData(Pieces* text) {
    // run marks the start of the stretch not yet handed to text. Plain bytes only move p_, so text
    // without references or CRs is added once, as a view.
    const char* run = p_;
    while (p_ < end_ && *p_ != '<') {
      while (p_ < end_ && static_cast<unsigned char>(*p_) < 0x80 && (kAscii[static_cast<unsigned char>(*p_)] & kPlainText)) ++p_;
      if (p_ >= end_ || *p_ == '<') break;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '&' || c == '\r') {
        // The pending stretch has to go in before Own is written to, or the replaced character
        // would land ahead of the text that precedes it.
        text->Add(std::string_view(run, static_cast<std::size_t>(p_ - run)));
        if (c == '&') {
          if (!Reference(text->Own())) return false;
        } else {
          *text->Own() += '\n';
          // CR LF counts as one line end and so does a CR alone: "a\r\nb\rc" reads as "a", LF,
          // "b", LF, "c".
          p_ += p_ + 1 < end_ && p_[1] == '\n' ? 2 : 1;
        }
        run = p_;
        continue;
      }
      // A ']' that does not begin "]]>" falls through and is stepped over by one. In "]]]>" the
      // first is passed and the second is where the fault is found.
      if (c == ']' && StartsWith(p_, end_, "]]>")) return Fail(p_, "Sequence ']]>' not allowed in content");
      if (c < 0x80) {
        if (c < 0x20 && c != '\t' && c != '\n') return Fail(p_, "PCDATA invalid Char value " + std::to_string(c));
        ++p_;
        continue;
      }
      if (!SkipChar()) return false;
    }
    text->Add(std::string_view(run, static_cast<std::size_t>(p_ - run)));
    return true;
  }

  // Characters up to close (the whole of a comment, a PI or a CDATA section);
  // p_ after close.
  bool Until(std::string_view close, const char* what, std::string_view* inside) {
    // The search begins at p_, so the caller must already be past the opening mark. References are
    // not decoded and CRs not replaced in what is returned; Content does the latter for CDATA. An
    // unclosed construct is reported at its beginning, not at the end of the input.
    const char* from = p_;
    while (p_ < end_ && !StartsWith(p_, end_, close)) {
      if (static_cast<unsigned char>(*p_) < 0x80) {
        if (static_cast<unsigned char>(*p_) < 0x20 && !IsSpace(*p_))
          return Fail(p_, std::string(what) + ": invalid char value");
        ++p_;
        continue;
      }
      if (!SkipChar()) return false;
    }
    if (p_ >= end_) return Fail(from, std::string(what) + " not terminated");
    *inside = std::string_view(from, static_cast<std::size_t>(p_ - from));
    p_ += close.size();
    return true;
  }

  bool Comment() {
    // Stepping over all four characters first keeps the opening hyphens from serving as the
    // closing ones: "<!-->" is still open.
    p_ += 4;
    const char* from = p_;
    std::string_view inside;
    if (!Until("--", "Comment", &inside)) return false;
    // "--" may appear in a comment just as part of its end, so "<!--a--->" is refused too: after
    // the first two of its three hyphens comes another, not '>'.
    if (p_ >= end_ || *p_ != '>') return Fail(from, "Double hyphen within comment");
    ++p_;
    return true;
  }

  bool ProcessingInstruction() {
    p_ += 2;
    std::string_view target;
    if (!Name(&target)) return false;
    // Setting bit 0x20 folds an ASCII letter to lower case, so "XML" and "Xml" are refused as
    // well. Longer targets such as "xml-stylesheet" pass.
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
      return Fail(p_ - 3, "XML declaration allowed only at the start of the document");
    if (target.find(':') != std::string_view::npos)
      return Fail(p_ - target.size(), "colons are forbidden from PI names '" + std::string(target) + "'");
    if (StartsWith(p_, end_, "?>")) return p_ += 2, true;
    if (!SkipSpace()) return Fail(p_, "ParsePI: PI " + std::string(target) + " space expected");
    std::string_view inside;
    return Until("?>", "ParsePI", &inside);
  }

  // A quoted value of the XML declaration.
  bool DeclarationValue(std::string_view* value) {
    // Blanks are allowed on both sides of '='. The value must close with the quote it opened with
    // and is a view of the input; '&' is outside the accepted characters, so no reference needs
    // decoding.
    SkipSpace();
    if (p_ >= end_ || *p_ != '=') return Fail(p_, "Malformed declaration: '=' expected");
    ++p_;
    SkipSpace();
    if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return Fail(p_, "Malformed declaration: a quote expected");
    const char quote = *p_++;
    const char* from = p_;
    while (p_ < end_ && *p_ != quote) {
      const char c = *p_;
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-'))
        return Fail(p_, "Malformed declaration value");
      ++p_;
    }
    if (p_ >= end_) return Fail(from, "Malformed declaration: the value is not closed");
    *value = std::string_view(from, static_cast<std::size_t>(p_ - from));
    ++p_;
    return true;
  }

  // <?xml version="1.x" encoding="UTF-8" standalone="yes|no"?>.
  bool Declaration() {
    // Prolog has seen "<?xml" and a blank after it, which tells a declaration from an instruction
    // whose target merely starts with those letters.
    p_ += 5;
    struct Part {
      std::string_view name;
      bool required;
    };
    static constexpr Part kParts[] = {{"version", true}, {"encoding", false}, {"standalone", false}};
    // The parts are tried once, in this order, so "standalone" before "encoding" leaves the latter
    // unread and the test for "?>" below fails.
    for (const Part& part : kParts) {
      const char* before = p_;
      const bool spaced = SkipSpace();
      if (!StartsWith(p_, end_, part.name)) {
        if (part.required) return Fail(p_, "Malformed declaration expecting version");
        // Gives the blank back, so that the next part can count it as its separator. With version
        // and standalone but no encoding, the pass for encoding would otherwise use up the blank
        // that standalone requires.
        p_ = before;
        continue;
      }
      if (!spaced) return Fail(p_, "Blank needed here");
      p_ += part.name.size();
      std::string_view value;
      if (!DeclarationValue(&value)) return false;
      if (part.name == "version" && (value.size() < 2 || value.substr(0, 2) != "1." ||
                                     value.substr(2).find_first_not_of("0123456789") != std::string_view::npos))
        return Fail(p_, "Unsupported version '" + std::string(value) + "'");
      if (part.name == "standalone" && value != "yes" && value != "no") return Fail(p_, "standalone accepts only 'yes' or 'no'");
      if (part.name == "encoding" && !IsUtf8Name(value))
        return Fail(p_, "Unsupported encoding " + std::string(value) + ": only UTF-8 is read");
    }
    SkipSpace();
    if (!StartsWith(p_, end_, "?>")) return Fail(p_, "parsing XML declaration: '?>' expected");
    p_ += 2;
    return true;
  }

  // Comments, PIs and blanks outside the root: false at anything else.
  bool Misc() {
    // Stops with true at the first thing that is none of the three, the end of input included;
    // false comes from a faulty comment or instruction. What may stand there is for Prolog and
    // Epilog to decide.
    for (;;) {
      SkipSpace();
      if (StartsWith(p_, end_, "<!--")) {
        if (!Comment()) return false;
      } else if (StartsWith(p_, end_, "<?")) {
        if (!ProcessingInstruction()) return false;
      } else {
        return true;
      }
    }
  }

  bool Prolog() {
    // A declaration counts only at the very start, after a byte order mark at most. Anywhere later
    // ProcessingInstruction refuses it.
    if (StartsWith(p_, end_, "<?xml") && p_ + 5 < end_ && IsSpace(p_[5]) && !Declaration()) return false;
    if (!Misc()) return false;
    if (StartsWith(p_, end_, "<!DOCTYPE")) {
      dtd_ = true;
      return false;
    }
    if (p_ >= end_) return Fail(p_, "Document is empty");
    // Content relies on this: StartTag steps over the '<' without looking at it.
    if (*p_ != '<') return Fail(p_, "Start tag expected, '<' not found");
    return true;
  }

  bool Epilog() {
    if (!Misc()) return false;
    if (p_ < end_) return Fail(p_, "Extra content at the end of the document");
    return true;
  }

  // An attribute's value after its quote: '<' refused, references replaced,
  // each blank (and CR LF) one space, as XML normalises it.
  bool AttributeValue(std::string_view* value) {
    if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return Fail(p_, "AttValue: \" or ' expected");
    const char quote = *p_++;
    const char* from = p_;
    std::string* owned = nullptr;
    // Copies the value up to p_ at the first call and returns the same string afterwards. It must
    // run before p_ moves past the character being replaced, or that character would be copied
    // too.
    const auto own = [&] {
      if (owned == nullptr) owned = &d_.decoded_.emplace_back(from, static_cast<std::size_t>(p_ - from));
      return owned;
    };
    while (p_ < end_ && *p_ != quote) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '<') return Fail(p_, "Unescaped '<' not allowed in attributes values");
      if (c == '&') {
        if (!Reference(own())) return false;
        continue;
      }
      // Raw blanks turn into spaces, while those written as references keep their character: a raw
      // LF reads as a space, "&#10;" as an LF. Runs of blanks are not shortened.
      if (c == '\t' || c == '\n' || c == '\r') {
        std::string* o = own();
        p_ += c == '\r' && p_ + 1 < end_ && p_[1] == '\n' ? 2 : 1;
        *o += ' ';
        continue;
      }
      std::size_t n = 1;
      if (c < 0x20) return Fail(p_, "invalid character in attribute value");
      if (c >= 0x80) {
        std::uint32_t u = 0;
        if (!NextChar(&u, &n)) return false;
      }
      // Nothing to do while the value is unchanged: the view taken at the end covers it.
      if (owned != nullptr) owned->append(p_, n);
      p_ += n;
    }
    if (p_ >= end_) return Fail(from, "AttValue: ' expected");
    *value = owned != nullptr ? std::string_view(*owned) : std::string_view(from, static_cast<std::size_t>(p_ - from));
    ++p_;
    return true;
  }

  // Whether the character at name[at] may begin a name.
  static bool NameStartsAt(std::string_view name, std::size_t at) {
    // The position must be inside the name; QualifiedName rules out a colon at the end before it
    // asks.
    const auto b = static_cast<unsigned char>(name[at]);
    if (b < 0x80) return b != ':' && (kAscii[b] & kNameStart);
    std::size_t n = 0;
    const long c = DecodeUtf8(name.data() + at, name.data() + name.size(), &n);
    return c >= 0 && IsNameStart(static_cast<std::uint32_t>(c));
  }

  // A name as namespaces read it: a local name, or one prefix, a colon and a local name.
  bool QualifiedName(std::string_view name, const char* at) {
    // "a" and "p:a" pass; ":a", "p:", "p:a:b" and "p:1" do not. Because "xmlns:" with nothing
    // after it fails here, Declare can take what follows the colon as a prefix that is not empty.
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return true;
    if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string_view::npos ||
        !NameStartsAt(name, colon + 1))
      return Fail(at, "Failed to parse QName '" + std::string(name) + "'");
    return true;
  }

  // libxml2 checks a namespace's name with each '&' written "&#38;".
  static std::string AsLibxml2Checks(std::string_view uri) {
    // The added text brings in a '#', which starts a fragment and can occur once in a URI
    // reference. So a name with one '&' may pass where the same name with two is refused.
    std::string out;
    for (const char c : uri) c == '&' ? out += "&#38;" : out += c;
    return out;
  }

  // These names go to Declare and are left out of the element's attributes, so findAttribute does
  // not find them.
  static bool Declares(std::string_view name) { return name == "xmlns" || name.substr(0, 6) == "xmlns:"; }

  // A namespace declaration put in force for the element and recorded on it;
  // the xml prefix's own is in force already.
  bool Declare(const Raw& a) {
    const std::string_view prefix = a.name == "xmlns" ? std::string_view() : a.name.substr(6);
    const std::string_view uri = a.value;
    // An empty value is allowed for the default namespace alone: xmlns="" takes away the one in
    // force. It is recorded as a binding to nothing, which Resolve then finds before the outer
    // one.
    if (prefix.empty()) {
      if (uri == kXmlNamespace) return Fail(a.at, "xml namespace URI cannot be the default namespace");
    } else if (prefix == "xml") {
      if (uri == kXmlNamespace) return true;
      return Fail(a.at, "xml namespace prefix mapped to wrong URI");
    } else if (prefix == "xmlns") {
      return Fail(a.at, "redefinition of the xmlns prefix is forbidden");
    } else if (uri == kXmlNamespace) {
      return Fail(a.at, "xml namespace URI mapped to wrong prefix");
    } else if (uri.empty()) {
      return Fail(a.at, "xmlns:" + std::string(prefix) + ": Empty XML namespace is not allowed");
    }
    if (uri == kXmlnsNamespace) return Fail(a.at, "reuse of the xmlns namespace name is forbidden");
    if (!uri.empty() && !IsUriReference(AsLibxml2Checks(uri))) return Fail(a.at, "xmlns: '" + std::string(uri) + "' is not a valid URI");
    // scope_ is a stack that is cut back when the element closes; the document's list keeps the
    // declaration for good. An xml prefix declared with its own namespace returned above and goes
    // on neither.
    scope_.push_back({prefix, uri});
    d_.namespaces_.push_back({prefix, uri});
    return true;
  }

  // The namespace of a name in the bindings in force: an unprefixed
  // element takes the default one, an unprefixed attribute none.
  bool Resolve(std::string_view name, std::string_view element, const char* at, bool isElement, std::string_view* local,
               std::string_view* ns) {
    const std::size_t colon = name.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    *local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    *ns = {};
    if (prefix.empty() && !isElement) return true;
    if (prefix == "xml") return *ns = kXmlNamespace, true;
    // Searched from the innermost binding outwards, so a redeclared prefix hides the outer one.
    // With p bound to "u" outside and "v" inside, an inner p:a is in "v".
    for (auto b = scope_.rbegin(); b != scope_.rend(); ++b)
      if (b->prefix == prefix) return *ns = b->uri, true;
    // An unprefixed element with no default declaration in force is in no namespace, which is no
    // fault; an undeclared prefix is.
    if (prefix.empty()) return true;
    if (isElement)
      return Fail(at, "Namespace prefix " + std::string(prefix) + " on " + std::string(*local) + " is not defined");
    return Fail(at, "Namespace prefix " + std::string(prefix) + " for " + std::string(*local) + " on " +
                        std::string(element) + " is not defined");
  }

  // The character data read so far in o: the head of its element, or the
  // tail of its last child; a new run begins.
  void EndRun(Open& o) {
    // StartTag must call this before it makes the new element the last child, or the text before
    // that element would be taken for its tail.
    const std::string_view run = o.run.Text();
    if (o.lastChild == 0) d_.elements_[o.index].head = run;
    else d_.elements_[o.lastChild].tail = run;
    o.run = Pieces(&d_.decoded_);
  }

  // An element's text: its head and its children's tails, one view where
  // at most one of them holds anything.
  std::string_view WholeText(const XmlElement& e) {
    std::string_view only = e.head;
    std::string* joined = nullptr;
    // Children's own text is not included. For <a>x<b>y</b>z</a> the head is "x", b's tail is "z"
    // and a's text is "xz". Blanks used for indentation count as text here.
    for (std::uint32_t i = e.firstChild; i != 0; i = d_.elements_[i].nextSibling) {
      const std::string_view tail = d_.elements_[i].tail;
      if (tail.empty()) continue;
      if (joined != nullptr) joined->append(tail);
      else if (only.empty()) only = tail;
      else (joined = &d_.decoded_.emplace_back(only))->append(tail);
    }
    return joined != nullptr ? std::string_view(*joined) : only;
  }

  // A start tag after '<': the element recorded under its parent, its
  // names resolved in the namespaces in force; *empty for "/>".
  bool StartTag(bool* empty) {
    const auto index = static_cast<std::uint32_t>(d_.elements_.size());
    // Tested before the tag is read, so an empty element is held to the limit as well. With 256
    // elements open one more is taken; with 257 the next is refused. This also bounds the
    // recursion of code that walks the tree, such as the canonical writer.
    if (open_.size() > kMaxDepth)
      return Fail(p_, "Excessive depth in document: " + std::to_string(kMaxDepth) + " use XML_PARSE_HUGE option");
    XmlElement e;
    e.document = &d_;
    const char* nameAt = ++p_;
    if (!Name(&e.name) || !QualifiedName(e.name, nameAt)) return false;
    tag_.clear();
    for (;;) {
      const bool spaced = SkipSpace();
      if (p_ >= end_) return Fail(p_, "Couldn't find end of Start Tag " + std::string(e.name));
      if (*p_ == '>' || StartsWith(p_, end_, "/>")) break;
      if (!spaced) return Fail(p_, "attributes construct error");
      Raw a{{}, {}, p_};
      if (!Name(&a.name)) return false;
      SkipSpace();
      if (p_ >= end_ || *p_ != '=') return Fail(p_, "attribute " + std::string(a.name) + " has no value");
      ++p_;
      SkipSpace();
      if (!AttributeValue(&a.value)) return false;
      // Compares names as written, declarations included, so one tag cannot declare the same
      // prefix twice.
      for (const Raw& before : tag_)
        if (before.name == a.name) return Fail(a.at, "Attribute " + std::string(a.name) + " redefined");
      if (!QualifiedName(a.name, a.at)) return false;
      tag_.push_back(a);
    }
    // Taken before this tag's declarations go in, so cutting back to it removes exactly those.
    const std::size_t scope = scope_.size();
    e.firstNamespace = static_cast<std::uint32_t>(d_.namespaces_.size());
    // Declarations are applied before any name is resolved, since a prefix may be used ahead of
    // its declaration in the same tag, the element's own name included.
    for (const Raw& a : tag_)
      if (Declares(a.name) && !Declare(a)) return false;
    e.namespaceCount = static_cast<std::uint32_t>(d_.namespaces_.size()) - e.firstNamespace;
    if (!Resolve(e.name, e.name, nameAt, true, &e.local, &e.ns)) return false;
    // This tag's attributes are added one after another before any child is read, so a first index
    // and a count are enough to find them. The namespaces above work the same way.
    e.firstAttribute = static_cast<std::uint32_t>(d_.attributes_.size());
    for (const Raw& a : tag_) {
      if (Declares(a.name)) continue;
      XmlAttribute x{a.name, {}, {}, a.value};
      if (!Resolve(a.name, e.name, a.at, false, &x.local, &x.ns)) return false;
      // Two different prefixes can name one namespace: with a and b both bound to "u", a:x and b:x
      // are the same attribute. Attributes in no namespace were already told apart by their
      // written names.
      for (std::size_t i = e.firstAttribute; !x.ns.empty() && i < d_.attributes_.size(); ++i)
        if (d_.attributes_[i].local == x.local && d_.attributes_[i].ns == x.ns)
          return Fail(a.at, "Namespaced Attribute " + std::string(x.local) + " in '" + std::string(x.ns) + "' redefined");
      d_.attributes_.push_back(x);
    }
    e.attributeCount = static_cast<std::uint32_t>(d_.attributes_.size()) - e.firstAttribute;
    *empty = *p_ == '/';
    p_ += *empty ? 2 : 1;
    if (!open_.empty()) {
      Open& parent = open_.back();
      EndRun(parent);
      e.parent = parent.index;
      if (parent.lastChild == 0) d_.elements_[parent.index].firstChild = index;
      else d_.elements_[parent.lastChild].nextSibling = index;
      parent.lastChild = index;
    }
    d_.elements_.push_back(e);
    // An empty element is not put on open_, so EndTag will not run for it and its bindings are
    // dropped at once. Its head and text stay as they were created.
    if (*empty) scope_.resize(scope);
    else open_.push_back({index, 0, Pieces(&d_.decoded_), scope});
    return true;
  }

  bool EndTag() {
    const char* at = p_;
    p_ += 2;
    // Content calls this with an element open. The reference holds throughout because nothing
    // below adds an element.
    XmlElement& e = d_.elements_[open_.back().index];
    // The open element's name, byte for byte and then no more of a name, is
    // the one end tag that fits; only another is read as a name, to be named.
    const bool same = StartsWith(p_, end_, e.name) &&
                      (p_ + e.name.size() >= end_ || static_cast<unsigned char>(p_[e.name.size()]) >= 0x80 ||
                       !(kAscii[static_cast<unsigned char>(p_[e.name.size()])] & kNamePart));
    std::string_view name = e.name;
    if (same) p_ += e.name.size();
    else if (!Name(&name)) return false;
    SkipSpace();
    // Also settles a name followed by a byte beyond ASCII: "</aé>" for an open "a" counts as the
    // same name above, then stops here because "é" is not '>'.
    if (p_ >= end_ || *p_ != '>') return Fail(p_, "expected '>'");
    ++p_;
    if (!same)
      return Fail(at, "Opening and ending tag mismatch: " + std::string(e.name) + " and " + std::string(name));
    // The last run has to be stored before the text is put together, as it may be the last child's
    // tail or the element's whole head.
    EndRun(open_.back());
    e.text = e.firstChild == 0 ? e.head : WholeText(e);
    scope_.resize(open_.back().scope);
    open_.pop_back();
    return true;
  }

  // The root element and all it holds.
  bool Content() {
    bool empty = false;
    if (!StartTag(&empty)) return false;
    // A root written as an empty element leaves open_ empty, so the loop does not run and Epilog
    // takes over.
    while (!open_.empty()) {
      if (p_ >= end_) return Fail(p_, "Premature end of data in tag " + std::string(d_.elements_[open_.back().index].name));
      if (*p_ != '<') {
        if (!CharData(&open_.back().run)) return false;
      } else if (p_ + 1 < end_ && p_[1] != '/' && p_[1] != '!' && p_[1] != '?') {
        if (!StartTag(&empty)) return false;
      } else if (StartsWith(p_, end_, "</")) {
        if (!EndTag()) return false;
      } else if (StartsWith(p_, end_, "<!--")) {
        // The run is not ended by a comment, so "a<!-- -->b" gives one text, "ab", copied because
        // it has two pieces.
        if (!Comment()) return false;
      } else if (StartsWith(p_, end_, "<![CDATA[")) {
        p_ += 9;
        std::string_view inside;
        if (!Until("]]>", "CData section", &inside)) return false;
        std::string_view piece = inside;
        if (piece.find('\r') == std::string_view::npos) {
          open_.back().run.Add(piece);
        } else {
          std::string* o = open_.back().run.Own();
          // A CR before an LF is dropped and the LF kept; any other CR becomes an LF. '&' and '<'
          // are copied as they stand, since a CDATA section holds no references or tags.
          for (std::size_t i = 0; i < piece.size(); ++i) {
            if (piece[i] != '\r') *o += piece[i];
            else if (i + 1 >= piece.size() || piece[i + 1] != '\n') *o += '\n';
          }
        }
      } else if (StartsWith(p_, end_, "<?")) {
        if (!ProcessingInstruction()) return false;
        // The instruction itself is not kept. The mark goes on the innermost open element, and
        // CanonicalXml refuses a subtree in which it meets one.
        d_.elements_[open_.back().index].instructions = true;
      } else if (StartsWith(p_, end_, "<!")) {
        return Fail(p_, "a markup declaration is not allowed here");
      } else if (!StartTag(&empty)) {
        return false;
      }
    }
    return true;
  }

  // The constructor sets p_ and end_ from begin_, and members are initialised in the order
  // declared, so begin_ has to stay first.
  const char* begin_;
  const char* p_;
  const char* end_;
  XmlDocument& d_;
  std::vector<Open> open_;
  std::vector<Raw> tag_;              // the attributes of the start tag being read
  std::vector<XmlNamespace> scope_;   // the namespace bindings in force, innermost last
  const char* at_ = nullptr;
  std::string why_;
  bool dtd_ = false;
};

bool XmlDocument::Read(std::string_view text, std::string* error) { return XmlReader(text, this).Run(error); }

// The first match in document order, among direct children only; null if there is none. The
// namespace has to match as well as the local name.
const XmlElement* XmlElement::child(std::string_view local, std::string_view ns) const {
  for (std::uint32_t i = firstChild; i != 0; i = document->elements_[i].nextSibling) {
    const XmlElement& c = document->elements_[i];
    if (c.local == local && c.ns == ns) return &c;
  }
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::all(std::string_view local, std::string_view ns) const {
  std::vector<const XmlElement*> out;
  for (std::uint32_t i = firstChild; i != 0; i = document->elements_[i].nextSibling) {
    const XmlElement& c = document->elements_[i];
    if (c.local == local && c.ns == ns) out.push_back(&c);
  }
  return out;
}

std::vector<const XmlElement*> XmlElement::children() const {
  std::vector<const XmlElement*> out;
  for (std::uint32_t i = firstChild; i != 0; i = document->elements_[i].nextSibling) out.push_back(&document->elements_[i]);
  return out;
}

// Each step takes the first child of that name and does not go back: if the first "a" has no "b",
// "a/b" gives an empty string even when a second "a" has one. An absent element and one without
// text look the same to the caller.
std::string XmlElement::at(std::string_view path) const {
  const XmlElement* e = this;
  // For "a/b" the steps take "a" from 0 and "b" from 2, then b is 4, past the size 3, and the loop
  // ends. An empty path or a trailing slash asks for a child with an empty name, which the reader
  // does not record, so the result is empty.
  for (std::size_t b = 0; e != nullptr && b <= path.size();) {
    const std::size_t slash = std::min(path.find('/', b), path.size());
    e = e->child(path.substr(b, slash - b));
    b = slash + 1;
  }
  return e != nullptr ? std::string(e->text) : std::string();
}

// At most one attribute can match, since StartTag refuses two with the same local name and
// namespace.
const XmlAttribute* XmlElement::findAttribute(std::string_view local, std::string_view ns) const {
  for (std::uint32_t i = 0; i < attributeCount; ++i) {
    const XmlAttribute& a = document->attributes_[firstAttribute + i];
    if (a.local == local && a.ns == ns) return &a;
  }
  return nullptr;
}

// An absent attribute and an empty value both come back empty; findAttribute tells them apart.
std::string XmlElement::attribute(std::string_view local, std::string_view ns) const {
  const XmlAttribute* a = findAttribute(local, ns);
  return a != nullptr ? std::string(a->value) : std::string();
}

// Points at the first of attributeCount entries. With a count of 0 it must not be read through: it
// may be the end of the list or another element's attribute.
const XmlAttribute* XmlElement::attributes() const { return document->attributes_.data() + firstAttribute; }

const XmlNamespace* XmlElement::namespaces() const { return document->namespaces_.data() + firstNamespace; }

// The root has to be told apart first: the parent index 0 is a real one, that of the root's
// children, and cannot mean "no parent".
const XmlElement* XmlElement::parentElement() const { return isRoot() ? nullptr : &document->elements_[parent]; }

// Compares addresses, so it answers for the element held by the document, not for a copy of it.
bool XmlElement::isRoot() const { return this == document->root(); }
