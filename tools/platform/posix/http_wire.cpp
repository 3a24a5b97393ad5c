/*
 * Turns the bytes at the front of a connection's buffer into one request, and a response into the
 * bytes that answer it. ReadRequest keeps nothing between calls: after kNeedMore it has to be
 * given the same bytes again with more behind them, and it parses from the front once more. The
 * request line comes first, then the headers, then a body measured by its chunks or by
 * Content-Length, and the first rule broken ends the parse with a refusal. NextLine cuts the lines
 * of the head, the chunk sizes and the trailers alike, so one treatment of line ends holds for all
 * of them.
 */
#include "tools/platform/posix/http_wire.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tools/platform/ascii_lower.h"

namespace tplat {

namespace {

using Verdict = WireRead::Verdict;

WireRead Refused(int status, std::string why) {
  WireRead r;
  r.verdict = Verdict::kRefused;
  r.status = status;
  r.why = std::move(why);
  return r;
}

// The verdict stays at its default, kNeedMore; only the two hints for the caller differ.
WireRead NeedMore(bool headComplete = false, bool wantsContinue = false) {
  WireRead r;
  r.headComplete = headComplete;
  r.wantsContinue = wantsContinue;
  return r;
}

// strchr also finds the string's own terminator, so without the test for '\0' a NUL byte would
// pass as a token character.
bool TokenChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// The cast keeps bytes from 0x80 up out of the range: where char is signed they are negative and
// would count as below 0x20. Tab passes here because header values may hold it; the request line
// tests for it separately.
bool ControlChar(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One line of the head from at, looked for within max bytes only, so that a
// line with no end is never searched to the end of what arrived.
struct Line {
  bool complete = false;
  bool tooLong = false;
  std::string_view text;  // without CR LF
  std::size_t next = 0;   // just past its LF
};

// The window has room for max bytes of text and a CR LF. With max 4, "abcd\r\n" just fits;
// "abcde\n" is complete but too long; six bytes without an LF are too long already, while "abcd\r"
// may still end well and is only incomplete. at must not lie past the end of in.
Line NextLine(std::string_view in, std::size_t at, std::size_t max) {
  const std::string_view window = in.substr(at, std::min(in.size() - at, max + 2));
  const std::size_t lf = window.find('\n');
  Line l;
  if (lf == std::string_view::npos) {
    l.tooLong = window.size() > max + 1;
    return l;
  }
  l.complete = true;
  l.text = window.substr(0, lf);
  if (!l.text.empty() && l.text.back() == '\r') l.text.remove_suffix(1);
  l.tooLong = l.text.size() > max;
  l.next = at + lf + 1;
  return l;
}

// "GET /a?b=1 HTTP/1.1" gives the method GET and the path /a. The version is everything after the
// second space, so a further space anywhere in the line makes its comparison fail.
bool ReadRequestLine(std::string_view line, HttpRequest* r, bool* http10) {
  const std::size_t sp1 = line.find(' ');
  // With no first space sp2 becomes npos too, so the next test covers both.
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || sp1 == 0) return false;
  const std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                         version = line.substr(sp2 + 1);
  if (!std::all_of(method.begin(), method.end(), TokenChar)) return false;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
  // "*" as a target names no path and is let through for OPTIONS alone.
  const bool asterisk = target == "*" && method == "OPTIONS";
  if (!asterisk && (target.empty() || target.front() != '/')) return false;
  if (std::any_of(target.begin(), target.end(), [](char c) { return ControlChar(c) || c == '\t'; })) return false;
  r->method.assign(method);
  r->path.assign(target.substr(0, target.find('?')));
  *http10 = version == "HTTP/1.0";
  return true;
}

// A header that must come once: two of them would leave which one counts to
// whoever reads the request.
bool OnlyOnce(const std::string& name) {
  static constexpr const char* kOnce[] = {"host", "content-length", "transfer-encoding", "origin", "authorization",
                                          "content-type", "numero_caixa"};
  return std::any_of(std::begin(kOnce), std::end(kOnce), [&](const char* n) { return name == n; });
}

// Only the list is lowered, so token must be given in lower case. Whole items are compared:
// "close" is found in "Keep-Alive, Close" but not in "closed".
bool HasToken(std::string_view list, std::string_view token) {
  const std::string lower = AsciiLower(list);
  std::string_view rest = lower;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (Trimmed(rest.substr(0, comma)) == token) return true;
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return false;
}

// A chunked body from at: walked (body null) to see whether it has all
// arrived, then copied out. kRequest with *end just past its last CR LF.
WireRead ReadChunks(std::string_view in, std::size_t at, const WireLimits& limits, std::string* body, std::size_t* end) {
  constexpr std::size_t kChunkLine = 1024;
  std::size_t total = 0;
  for (;;) {
    const Line l = NextLine(in, at, kChunkLine);
    if (l.tooLong) return Refused(400, "a chunk's size line is longer than 1024 bytes");
    if (!l.complete) return NeedMore(true);
    const std::string_view digits = Trimmed(l.text.substr(0, l.text.find(';')));
    // Fifteen digits stay below 2^60, so stoull cannot throw for range, and the digit test keeps
    // out the signs, blanks and "0x" that it would accept.
    if (digits.empty() || digits.size() > 15 || !std::all_of(digits.begin(), digits.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }))
      return Refused(400, "a chunk's size is no hexadecimal number");
    const std::size_t size = std::stoull(std::string(digits), nullptr, 16);
    at = l.next;
    if (size == 0) break;
    // total never passes limits.body, so the subtraction cannot wrap, as total + size might. With
    // a limit of 10 and 8 bytes read, a chunk of 3 is refused and one of 2 fits.
    if (size > limits.body - total) return Refused(413, "the body is larger than the hub's limit");
    // The one byte more is the start of the line end, so that after below is never empty.
    if (in.size() - at < size + 1) return NeedMore(true);
    if (body != nullptr) body->append(in.substr(at, size));
    total += size;
    at += size;
    const std::string_view after = in.substr(at, 2);
    // A bare LF is taken as well as CR LF. A CR that is the last byte so far may still get its LF,
    // so it asks for more instead of refusing.
    if (after == "\r\n") at += 2;
    else if (!after.empty() && after[0] == '\n') at += 1;
    else if (after == "\r") return NeedMore(true);
    else return Refused(400, "a chunk does not end where its size says");
  }
  // Trailers are read past and dropped, never added to the request's headers. The blank line ends
  // the body; with a limit of 100, a hundred trailers pass and one more is refused.
  for (std::size_t trailers = 0;; ++trailers) {
    const Line l = NextLine(in, at, limits.headerLine);
    if (l.tooLong || trailers > limits.headers) return Refused(431, "the body's trailers are too large");
    if (!l.complete) return NeedMore(true);
    at = l.next;
    if (l.text.empty()) break;
  }
  *end = at;
  WireRead r;
  r.verdict = Verdict::kRequest;
  return r;
}

struct Reason {
  int status;
  const char* text;
};
constexpr Reason kReasons[] = {
    {100, "Continue"}, {200, "OK"}, {204, "No Content"}, {400, "Bad Request"}, {401, "Unauthorized"},
    {403, "Forbidden"}, {404, "Not Found"}, {408, "Request Timeout"}, {413, "Content Too Large"},
    {414, "URI Too Long"}, {421, "Misdirected Request"}, {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
    {504, "Gateway Timeout"}};

// A status missing from the table gets an empty reason; the space before it is still sent.
const char* ReasonOf(int status) {
  for (const Reason& r : kReasons)
    if (r.status == status) return r.text;
  return "";
}

}  // namespace

// The request is reset on entry and filled as the parse goes on, so after kNeedMore or a refusal
// it may hold part of a head. Only kRequest makes it whole.
WireRead ReadRequest(std::string_view in, const WireLimits& limits, HttpRequest* request) {
  *request = HttpRequest{};
  // Blank lines before a request are left over from a client's previous body.
  std::size_t start = 0;
  while (start < in.size() && start < 8 && (in[start] == '\r' || in[start] == '\n')) ++start;
  // Offsets count from the front of in, so skipped blank bytes are part of consumed, while the
  // limit on the head counts from start.
  const Line first = NextLine(in, start, limits.requestLine);
  if (first.tooLong) return Refused(414, "the request line is longer than " + std::to_string(limits.requestLine) + " bytes");
  if (!first.complete) return NeedMore();
  bool http10 = false;
  if (!ReadRequestLine(first.text, request, &http10)) return Refused(400, "the request line is not METHOD /path HTTP/1.1");
  std::size_t at = first.next;
  const auto headTooLarge = [&] {
    return Refused(431, "the request's head is larger than " + std::to_string(limits.head) + " bytes");
  };
  for (std::size_t count = 0;;) {
    const Line l = NextLine(in, at, limits.headerLine);
    if (l.tooLong) return Refused(431, "a header line is longer than " + std::to_string(limits.headerLine) + " bytes");
    // While a line is incomplete all that has arrived belongs to the head, so a head that never
    // ends is refused as soon as it passes the limit.
    if ((l.complete ? l.next : in.size()) - start > limits.head) return headTooLarge();
    if (!l.complete) return NeedMore();
    at = l.next;
    if (l.text.empty()) break;
    if (++count > limits.headers) return Refused(431, "the request has more than " + std::to_string(limits.headers) + " headers");
    if (l.text.front() == ' ' || l.text.front() == '\t') return Refused(400, "a header line is folded onto the next");
    const std::size_t colon = l.text.find(':');
    const std::string_view name = l.text.substr(0, colon);
    // A blank before the colon, as in "Host : x", fails here too, since a space is no token
    // character.
    if (colon == std::string_view::npos || name.empty() || !std::all_of(name.begin(), name.end(), TokenChar))
      return Refused(400, "a header line is not Name: value");
    const std::string_view value = Trimmed(l.text.substr(colon + 1));
    const std::string key = AsciiLower(name);
    if (std::any_of(value.begin(), value.end(), ControlChar))
      return Refused(400, "the header " + key + " holds a control character");
    // emplace leaves an existing value alone. A repeated header is then either refused or joined:
    // "a" and "b" become "a, b".
    const auto [it, fresh] = request->headers.emplace(key, value);
    if (fresh) continue;
    if (OnlyOnce(key)) return Refused(400, "the header " + key + " comes twice");
    it->second.append(", ").append(value);
  }
  // Keys were stored in lower case, so names must be asked for that way.
  const auto header = [&](const char* name) -> const std::string* {
    const auto it = request->headers.find(name);
    return it == request->headers.end() ? nullptr : &it->second;
  };
  WireRead done;
  done.verdict = Verdict::kRequest;
  const std::string* connection = header("connection");
  // Without a Connection header, 1.1 stays open and 1.0 closes. With one, 1.0 stays open only for
  // "keep-alive", and 1.1 unless it says "close".
  done.keepAlive = connection == nullptr ? !http10 : http10 ? HasToken(*connection, "keep-alive") : !HasToken(*connection, "close");
  const std::string* expect = header("expect");
  const bool wantsContinue = expect != nullptr && AsciiLower(*expect) == "100-continue";
  const std::string* length = header("content-length");
  if (const std::string* coding = header("transfer-encoding")) {
    // Each of the two could put the body's end, and so the next request's start, elsewhere.
    if (length != nullptr) return Refused(400, "the request has both Content-Length and Transfer-Encoding");
    // The whole value must be "chunked"; a list such as "gzip, chunked" gets 501.
    if (AsciiLower(*coding) != "chunked") return Refused(501, "the body's Transfer-Encoding " + *coding + " is not accepted");
    std::size_t end = 0;
    // The first walk copies nothing, so the body is built only once all of it is there and within
    // the limit. Each call walks again from the first chunk.
    WireRead walk = ReadChunks(in, at, limits, nullptr, &end);
    if (walk.status == 413) request->bodyTooLarge = true;
    if (walk.verdict != Verdict::kRequest) {
      // Once any byte of the body has arrived the client is no longer waiting, so "100 Continue"
      // is asked for only when in ends with the head.
      walk.wantsContinue = walk.verdict == Verdict::kNeedMore && wantsContinue && in.size() == at;
      return walk;
    }
    (void)ReadChunks(in, at, limits, &request->body, &end);
    done.consumed = end;
    return done;
  }
  // With neither header the body is empty and the request ends with its head.
  std::size_t size = 0;
  if (length != nullptr) {
    // Eighteen digits fit what stoull returns, and the digit test refuses "+5" or "-1", which it
    // would take.
    if (length->empty() || length->size() > 18 || !std::all_of(length->begin(), length->end(), [](char c) {
          return c >= '0' && c <= '9';
        }))
      return Refused(400, "Content-Length is not a number of bytes");
    size = std::stoull(*length);
  }
  // Tested before waiting for the body, so that an oversized one is refused on its head alone.
  if (size > limits.body) {
    request->bodyTooLarge = true;
    return Refused(413, "the body is larger than " + std::to_string(limits.body) + " bytes");
  }
  if (in.size() - at < size) return NeedMore(true, wantsContinue && in.size() == at);
  request->body.assign(in.substr(at, size));
  // Bytes past this point belong to the next request and are left to the caller.
  done.consumed = at + size;
  return done;
}

std::string WireReply(const HttpResponse& r, bool close) {
  std::string out;
  out.reserve(256 + r.body.size());
  out.append("HTTP/1.1 ").append(std::to_string(r.status)).append(" ").append(ReasonOf(r.status)).append("\r\n");
  // A 204 carries no body, and so neither its type nor its length.
  if (r.status != 204) {
    if (!r.contentType.empty()) out.append("Content-Type: ").append(r.contentType).append("\r\n");
    // Sent for an empty body too, as 0, so that the client knows where the reply ends on a
    // connection that stays open.
    out.append("Content-Length: ").append(std::to_string(r.body.size())).append("\r\n");
  }
  if (close) out.append("Connection: close\r\n");
  for (const auto& [name, value] : r.headers) out.append(name).append(": ").append(value).append("\r\n");
  out.append("\r\n");
  if (r.status != 204) out.append(r.body);
  return out;
}

}  // namespace tplat
