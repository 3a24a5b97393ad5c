// Traces a command or reply frame field by field on a private copy, so that
// the frame itself is never changed.
#include <cstring>
#include <memory>
#include <new>

#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/trace_log.h"

namespace {

constexpr std::size_t kBigField = 100;

// What differs between tracing a command and tracing a reply, so that one walk serves both.
struct Direction {
  bool reply;
  const char* arrow;  // ">>" or "<<"
  char label;         // 'P' or 'R'
  const char* name;   // "pSatCmdPkt" or "pSatRspPkt"
  // The public function's own name, given to TRACE_AS in place of the helper's.
  const char* caller;
};

// A slice of the private copy. It ends at a separator, not at a zero byte, so text is printed with
// len as its precision.
struct Field {
  const char* text;
  std::size_t len;
};

// shownLen is the length that the trace reports and textLen the number of characters printed; they
// differ for a reply's last field, whose reported length includes checksum and ETX.
void TraceText(const Direction& d, int p, std::size_t shownLen, const char* text, std::size_t textLen,
               const char* word) {
  // A reply field of 100 bytes is still printed whole; one of 101 is cut to its first 97 and
  // "..>", 100 characters in all.
  if (d.reply && p > 1 && shownLen > kBigField) {
    TRACE_AS(d.caller, pLogZytSatUtils, kInf, kSiteFull, "BIG %s %c%02d=[%08d:%.97s..>]\n", d.arrow, d.label, p,
             static_cast<int>(shownLen), text);
    return;
  }
  TRACE_AS(d.caller, pLogZytSatUtils, kInf, kSiteFull, "--- %s %c%02d=[%08d:%.*s]%s\n", d.arrow, d.label, p,
           static_cast<int>(shownLen), static_cast<int>(textLen), text, word);
}

void TraceTail(const Direction& d, unsigned char cks, bool afterEmpty) {
  const char* pad = d.reply && afterEmpty ? " " : "";
  TRACE_AS(d.caller, pLogZytSatUtils, kInf, kSiteFull, "--- %s  CKS[%02Xh]%s\n", d.arrow, cks, pad);
  TRACE_AS(d.caller, pLogZytSatUtils, kInf, kSiteFull, "--- %s  ETX[%02Xh]%s\n%s", d.arrow, ETX, pad,
           d.reply ? "" : "\n");
}

void TraceEmpty(const Direction& d, int p) {
  TRACE_AS(d.caller, pLogZytSatUtils, kInf, kSiteFull, "--- %s %c%02d=[NULL]\n", d.arrow, d.label, p);
}

// One field of the walk; returns the length that the closing check uses.
std::size_t TraceField(const Direction& d, int p, Field f) {
  const auto* u = reinterpret_cast<const unsigned char*>(f.text);
  if (p == 1) {
    // STX belongs to the frame, not to the command's name, so it is traced apart and left out of
    // the length.
    if (f.len > 0 && u[0] == STX) {
      TRACE_AS(d.caller, pLogZytSatUtils, kInf, kSiteFull, "--- %s  STX[%02Xh]\n", d.arrow, STX);
      TraceText(d, p, f.len - 1, f.text + 1, f.len - 1, d.reply ? "" : "Sat:NomeDoComando");
      return f.len - 1;
    }
    TraceText(d, p, f.len, f.text, f.len, d.reply ? "" : "SAT:NomeDoComando");
    return f.len;
  }
  // Checksum and ETX follow the last field with no separator, so they arrive as its last two
  // bytes. With "12", a checksum and ETX, f.len is 4 and cut is 2: a command reports and returns
  // 2, a reply 4, and both print "12".
  if (f.len >= 2 && u[f.len - 1] == ETX) {
    const std::size_t cut = f.len - 2;
    TraceText(d, p, d.reply ? f.len : cut, f.text, cut, d.reply ? "" : "LastParam");
    TraceTail(d, u[cut], false);
    return d.reply ? f.len : cut;
  }
  TraceText(d, p, f.len, f.text, f.len, !d.reply && p == 2 ? "SAT:numeroSessao(AC-RND)" : "");
  return f.len;
}

// Reads the caller's frame, not the copy, because the copy stops at the first zero byte. The
// caller must have matched given to at + 2, which keeps both at + 1 and given - 1 inside the
// frame.
void TraceClosing(const Direction& d, const char* frame, std::size_t given, std::size_t at, const char* index) {
  const auto* u = reinterpret_cast<const unsigned char*>(frame);
  if (u[given - 1] == ETX) {
    TRACE_AS(d.caller, pLogZytSatUtils, kInf, kSiteFull, "        CKS[%02Xh]=%s[%s+0]\n", u[at], d.name, index);
    TRACE_AS(d.caller, pLogZytSatUtils, kInf, kSiteFull, "        ETX[%02Xh]=%s[%s+1]\n", u[at + 1], d.name, index);
  } else {
    TRACE_AS(d.caller, pLogZytSatUtils, kWrn, kSiteFull, "        ---[%02Xh]=%s[%s+0]Expected CKS\n", u[at], d.name,
             index);
    TRACE_AS(d.caller, pLogZytSatUtils, kWrn, kSiteFull, "        ---[%02Xh]=%s[%s+1]Expected ETX\n", u[at + 1],
             d.name, index);
  }
}

// Returns the number of fields counted, empty ones included, or 0 when nothing could be walked.
// frame must hold a zero byte, since strlen sets the extent of the walk; given serves only the
// closing check.
std::int32_t Inspect(const Direction& d, const char* frame, std::size_t given) {
  if (frame == nullptr) {
    TRACE_AS(d.caller, pLogZytSatUtils, kErr, kSiteFull, "--- %s %c%02d %s=NULL\n", d.arrow, d.label, 1, d.name);
    return 0;
  }
  const std::size_t n = std::strlen(frame);
  // The zero-filled spare bytes terminate the copy, so the loops that test *q for a pipe stop at
  // its end.
  std::unique_ptr<char[]> copy(new (std::nothrow) char[n + 10]());
  if (!copy) {
    // Without its masked copy a frame is traced without its text, which may
    // hold an activation code.
    TRACE_AS(d.caller, pLogZytSatUtils, kErr, kSiteFull, "--- %s %c%02d %s=[%08d:%s]CALLOC FAIL!!!\n", d.arrow,
             d.label, 1, d.name, static_cast<int>(n), "");
    return 0;
  }
  std::memcpy(copy.get(), frame, n);
  // Has to come before the walk and the warning below, as both print text from this copy.
  if (!d.reply) SAT_SecretsMask(copy.get(), 0, n);
  const char* q = copy.get();
  const char* end = q + n;
  // True for an empty frame and for one made only of pipes. Past this point some other character
  // exists, so the loop over leading pipes stops before the end.
  if (std::strspn(q, "|") == n) {
    TRACE_AS(d.caller, pLogZytSatUtils, kErr, kSiteFull,
             "--- %s %c%02d %s=[%08d:%s]WARNING INVALID SAT ARGS HAS NO PIPE SEPARATOR!!!\n", d.arrow, d.label, 1,
             d.name, static_cast<int>(n), q);
    return 0;
  }
  int p = 0;
  // Each leading pipe counts as an empty field: after "||" the first text is field 3, and
  // TraceField then looks for no STX.
  for (; *q == '|'; ++q) {
    ++p;
    TRACE_AS(d.caller, pLogZytSatUtils, kInf, kSiteFull, "--- %s %c%02d=[NULL] [%02d]\n", d.arrow, d.label, p, p);
  }
  std::size_t lastLen = 0;
  while (q < end) {
    const char* sep = static_cast<const char*>(std::memchr(q, '|', static_cast<std::size_t>(end - q)));
    const Field f{q, static_cast<std::size_t>((sep ? sep : end) - q)};
    lastLen = TraceField(d, ++p, f);
    if (sep == nullptr) break;
    q = sep + 1;
    bool sawEmpty = false;
    // The separator just passed ended a field, so every further pipe directly after it closes an
    // empty one.
    for (; *q == '|'; ++q, sawEmpty = true) TraceEmpty(d, ++p);
    // What is left is only the checksum and ETX: the frame ended in "|".
    if (end - q == 2 && static_cast<unsigned char>(q[1]) == ETX) {
      // With "A||", checksum and ETX, the loop above has counted field 2 as empty; the field
      // between the last pipe and the checksum is empty too and becomes field 3.
      if (sawEmpty) {
        TraceEmpty(d, ++p);
        TraceTail(d, static_cast<unsigned char>(q[0]), true);
      }
      break;
    }
  }
  // A checksum of 0x00 ends the string early, so the walk never reaches it or ETX. In a command of
  // 20 bytes strlen then gives 18, and the two are read at 18 and 19.
  if (!d.reply && given == n + 2) TraceClosing(d, frame, given, n, "strlen(pSatCmdPkt)");
  if (d.reply && given == lastLen + 2) TraceClosing(d, frame, given, lastLen, "iSarArgCz");
  return p;
}

}  // namespace

std::int32_t SAT_API_CmdPktParcer(const char* frame, std::int32_t length) {
  const Direction d{false, ">>", 'P', "pSatCmdPkt", __func__};
  // A negative length becomes 0, which can never equal n + 2, so only the closing check is
  // skipped.
  return Inspect(d, frame, length < 0 ? 0 : static_cast<std::size_t>(length));
}

std::int32_t SAT_API_RspPktParcer(const char* frame, std::uint32_t length) {
  const Direction d{true, "<<", 'R', "pSatRspPkt", __func__};
  return Inspect(d, frame, length);
}

std::int32_t SAT_API_DecodeSatCmd(const void* parameter, std::uint32_t) {
  if (parameter == nullptr) TRACE(pLogZytSatUtils, kErr, kSiteFull, " rc[%04d]ER:    pSatCmdParam=NULL\n", -1);
  return -1;
}
