// Receives the device's reply frame: running checksum, ACK per full block
// and per good frame, NAK and a new attempt for a gap or a mismatch.
#include <algorithm>
#include <cstring>
#include <optional>

#include "api/tavsat_api.h"
#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/zyt_utils.h"

namespace {

constexpr int kAttempts = 3;
constexpr std::int64_t kGapMs = 100;
constexpr std::int64_t kAfterGapNakMs = 2000;
constexpr std::size_t kWholeTraceLimit = 1000;
constexpr std::size_t kBigHead = 900, kBigTail = 100;
constexpr char kBigMark[] = "....***BIG_RSP_PKT***....";
constexpr std::size_t kCapacity = GL_DEF_MAX_SAT_PKT_SIZE;

enum class Attempt { kAccepted, kRetry, kStale, kGiveUp };

struct Reception {
  plat::Handle* port;
  char* out;
  std::size_t outSize;
  std::int64_t limitMs;
  const ReplySessions& accept;
  // However bytes keep coming, reception ends twice the reply timeout after
  // it began.
  std::int64_t overallMs;
  ClockReading begun{};
  std::int32_t result = -1;
};

void TraceOverallLimit(const Reception& r, std::size_t pos) {
  TRACE_AS("cSerialReadBufW", pApiLogFileName, kErr, kSiteFull,
           " ER << iPos[%04d] liDifTime[%ld] > 2 * iTimeout[%ld] TIMEOUT!!!!\n", static_cast<int>(pos),
           static_cast<long>(MsSince(r.begun)), static_cast<long>(r.overallMs / 2));
}

// The session number that opens a reply's payload, when it opens with one.
bool ReplySession(const unsigned char* payload, std::size_t n, std::int32_t* session) {
  std::size_t i = n > 0 && payload[0] == '-' ? 1 : 0;
  const std::size_t digitsFrom = i;
  long long v = 0;
  for (; i < n && payload[i] != '|'; ++i) {
    if (payload[i] < '0' || payload[i] > '9' || i - digitsFrom >= 9) return false;
    v = v * 10 + (payload[i] - '0');
  }
  if (i == digitsFrom) return false;
  *session = static_cast<std::int32_t>(digitsFrom == 1 ? -v : v);
  return true;
}

// The function that a reply's return code names (its first two digits), when
// the field after the session is a five-digit code of one of the sixteen
// functions (04 to 19); another code names none and is not judged.
bool ReplyFunction(const unsigned char* payload, std::size_t n, int* function) {
  const auto* bar = static_cast<const unsigned char*>(std::memchr(payload, '|', n));
  if (bar == nullptr) return false;
  const unsigned char* code = bar + 1;
  const std::size_t left = n - static_cast<std::size_t>(code - payload);
  if (left < 5 || (left > 5 && code[5] != '|')) return false;
  for (int i = 0; i < 5; ++i)
    if (code[i] < '0' || code[i] > '9') return false;
  *function = (code[0] - '0') * 10 + (code[1] - '0');
  return *function >= 4 && *function < 4 + kSatFunctionCount;
}

// A good frame that belongs to another session or answers another function (a
// reply left over from an interrupted exchange) is acknowledged and passed over.
bool IsStale(const Reception& r, std::size_t frameLen) {
  const unsigned char* payload = gl_usTmpSatPkt + 1;
  std::int32_t session = 0;
  int function = 0;
  if (ReplySession(payload, frameLen - 3, &session) && !r.accept.Answers(session)) {
    TRACE_AS("cSerialReadBufW", pApiLogFileName, kWrn, kSiteFull,
             "Win: WR << Rcvd Session[%06d] Expected Session[%06d]: reply of another session, skipped\n", session,
             r.accept.numbers[0]);
    return true;
  }
  if (ReplyFunction(payload, frameLen - 3, &function) && !r.accept.AnswersCode(function)) {
    TRACE_AS("cSerialReadBufW", pApiLogFileName, kWrn, kSiteFull,
             "Win: WR << Rcvd Session[%06d] Function[%02d] Expected Function[%02d]: reply of another function, "
             "skipped\n",
             session, function, r.accept.functions[0]);
    return true;
  }
  return false;
}

const char* ShortenedReply(std::size_t frameLen) {
  const char* rx = reinterpret_cast<const char*>(gl_usTmpSatPkt);
  std::size_t n = 0;
  std::memcpy(gl_TmpBuf, rx, kBigHead);
  n += kBigHead;
  std::memcpy(gl_TmpBuf + n, kBigMark, sizeof kBigMark - 1);
  n += sizeof kBigMark - 1;
  std::memcpy(gl_TmpBuf + n, rx + frameLen - kBigTail, kBigTail);
  n += kBigTail;
  gl_TmpBuf[n] = '\0';
  return gl_TmpBuf;
}

void TraceAccepted(const Reception& r, std::int64_t elapsed, unsigned char cks, std::size_t chk, std::size_t len) {
  if (!TraceLevelAdmitted(kWrn)) return;
  if (len <= kWholeTraceLimit)
    TRACE_AS("cSerialReadBufW", pApiLogFileName, kWrn, kSiteFull,
          "Win:OK: liDifTime[%ld] iTimeout[%ld]  hC[%08Xh]Rcvd ucCkSumCalc[%02Xh] iChkPos[%05d]\n\tSAT->DLL <<  "
          "TmpSatPkt[%05d:%s]\n",
          static_cast<long>(elapsed), static_cast<long>(r.limitMs), HandleBits(*r.port), cks, static_cast<int>(chk),
          static_cast<int>(len), reinterpret_cast<const char*>(gl_usTmpSatPkt));
  else
    TRACE_AS("cSerialReadBufW", pApiLogFileName, kWrn, kSiteFull,
          "Win:OK: liDifTime[%ld] iTimeout[%ld]  hC[%08Xh]Rcvd ucCkSumCalc[%02Xh] iChkPos[%05d]**BIG_RSP_PKT\n\t"
          "SAT->DLL <<  TmpSatPkt[%05d:%s]\n",
          static_cast<long>(elapsed), static_cast<long>(r.limitMs), HandleBits(*r.port), cks, static_cast<int>(chk),
          static_cast<int>(len), ShortenedReply(len));
}

// Hands the accepted frame's payload to the caller.
void Deliver(Reception& r, std::size_t frameLen) {
  const std::size_t payload = std::min(frameLen - 3, r.outSize - 1);
  std::memcpy(r.out, gl_usTmpSatPkt + 1, payload);
  ClearAfter(r.out, payload, r.outSize);
  r.result = static_cast<std::int32_t>(frameLen - 1);
}

// What the new bytes [chk, pos) make of the attempt once they hold an ETX:
// the frame accepted, stale, or broken (kRetry). Without an ETX, nothing yet.
std::optional<Attempt> ScanTo(Reception& r, std::size_t chk, std::size_t pos, long got, unsigned char* sum,
                              std::size_t blockLimit, std::int64_t elapsed) {
  unsigned char* rx = gl_usTmpSatPkt;
  const char* text = reinterpret_cast<const char*>(rx);
  const char* hit = plat::FindByte(text + chk, pos - chk, static_cast<char>(ETX));
  const std::size_t i = hit ? static_cast<std::size_t>(hit - text) : pos;
  *sum = static_cast<unsigned char>(*sum + SatByteSum(rx + chk, i - chk));
  if (hit == nullptr) return std::nullopt;
  ClearAfter(rx, pos, kCapacity);  // the frame is read as a text from here on
  const unsigned char cks = rx[i - 1];
  const unsigned char calc = SatChecksumOfSum(static_cast<unsigned char>(*sum - cks));
  const std::size_t len = i + 1;
  // A frame needs STX, a checksum and ETX; anything shorter is broken.
  if (calc == cks && len >= 3) {
    TraceAccepted(r, elapsed, calc, len, len);
    if (TraceLevelAdmitted(kInf)) (void)SAT_API_RspPktParcer(reinterpret_cast<const char*>(rx), static_cast<std::uint32_t>(len));
    (void)lSerialWriteAck(r.port, 1);
    LogSATProtocolMsg(reinterpret_cast<const char*>(rx), 1, pos);
    if (IsStale(r, len)) return Attempt::kStale;
    Deliver(r, len);
    return Attempt::kAccepted;
  }
  LogSATProtocolMsg(reinterpret_cast<const char*>(rx), 1, pos);
  TRACE_AS("cSerialReadBufW", pApiLogFileName, kErr, kSiteFull,
        "Win ER << pcWork[%03d]=[%02Xh]CKS ucCkSumCalc[%02Xh] lNext[%04d] iPos[%04d] dwBytesRead[%04ld] Sent "
        "NAK:MissMatch!!!!\n",
        static_cast<int>(i - 1), cks, calc, static_cast<int>(blockLimit), static_cast<int>(pos), got);
  (void)lSerialWriteAck(r.port, 0);
  TRACE_AS("cSerialReadBufW", pApiLogFileName, kWrn, kSiteFull,
        "Win: WR << pcWork[%03d]=[%02Xh]--- ucCkSumCalc[%02Xh] lNext[%04d] iPos[%04d] dwBytesRead[%04ld] "
        "WARNING!!! [iChkPos!=iPos]\n",
        static_cast<int>(i), rx[i], calc, static_cast<int>(blockLimit), static_cast<int>(pos), got);
  return Attempt::kRetry;
}

// Waits up to the reply timeout, counted from start, for the first bytes of
// a frame; what came with the first byte is kept for the scan. 0 when the
// attempt ends. The clock is read only after a read that brought nothing.
long FirstBytes(Reception& r, const ClockReading& start) {
  unsigned char* rx = gl_usTmpSatPkt;
  std::int64_t waited = 0;
  for (;;) {
    const long n = plat::SerialRead(*r.port, rx, kSatBlockSize, WaitLeft(r.limitMs, waited));
    if (n > 0) return n;
    ClockReading now{};
    clock_gettimeMine(0, &now);
    waited = ElapsedMs(start, now);
    if (ElapsedMs(r.begun, now) > r.overallMs) {
      TraceOverallLimit(r, 0);
      return 0;
    }
    if (n < 0 || waited > r.limitMs) {
      TRACE_AS("cSerialReadBufW", pApiLogFileName, kErr, kSiteFull,
            " ER << pcWork[%03d]=[%02Xh]xxx ucCkSumCalc[%02Xh]  lNext[%04d] iPos[%04d] dwBytesRead[%04ld]\n\t "
            "liDifTime[%ld] > iTimeout[%d] TIMEOUT!!!!\n",
            0, 0u, 0, static_cast<int>(kSatBlockSize), 0, 0L, static_cast<long>(waited), static_cast<int>(r.limitMs));
      return 0;
    }
  }
}

// The silence since the device's last bytes. The clock is read before a read
// that has to wait and after a wait that brought nothing; bytes that come
// without a wait cost no reading. A silence counts from a reading after which
// everything that had arrived was read.
struct Silence {
  ClockReading since{};
  bool known = false;
  std::int64_t ms = 0;  // as of the last reading

  // Reads the clock; false when reception has run past its overall limit.
  bool Read(const Reception& r, std::size_t pos, ClockReading* now) {
    clock_gettimeMine(0, now);
    if (ElapsedMs(r.begun, *now) <= r.overallMs) return true;
    TraceOverallLimit(r, pos);
    return false;
  }
  bool Restart(const Reception& r, std::size_t pos) {
    known = true;
    ms = 0;
    return Read(r, pos, &since);
  }
};

// One attempt from start; pos ends as the count of bytes it wrote into the
// receive buffer.
Attempt ReadFrame(Reception& r, const ClockReading& start, std::size_t& pos) {
  unsigned char* rx = gl_usTmpSatPkt;
  std::size_t chk = 0, blockLimit = kSatBlockSize;
  unsigned char sum = 0;

  const long first = FirstBytes(r, start);
  if (first == 0) return Attempt::kGiveUp;
  NoteWritten(rx, static_cast<std::size_t>(first));
  if (rx[0] != STX)
    TRACE_AS("cSerialReadBufW", pApiLogFileName, kWrn, kSiteFull,
          "Win: WR << pcWork[%03d]=[%02Xh]??? ucCkSumCalc[%02Xh] lNext[%04d] iPos[%04d] dwBytesRead[%04ld]EXPECTED "
          "STX!!!!\n",
          0, rx[0], sum, static_cast<int>(blockLimit), 0, 1L);
  pos = 1;
  long pending = first - 1;  // bytes that came with the first one
  r.limitMs = kGapMs;
  Silence silence;

  for (;;) {
    long n = pending;
    pending = 0;
    // A reply that would not fit the buffer is refused like a broken frame.
    const std::size_t want = std::min(blockLimit, kCapacity) - pos;
    if (n == 0 && !silence.known) {
      n = want == 0 ? 0 : plat::SerialRead(*r.port, rx + pos, want, 0);
      if (n < 0) return Attempt::kGiveUp;
      if (n == 0 && !silence.Restart(r, pos)) return Attempt::kGiveUp;
    }
    if (n == 0) {
      n = want == 0 ? 0 : plat::SerialRead(*r.port, rx + pos, want, WaitLeft(r.limitMs, silence.ms));
      if (n < 0) return Attempt::kGiveUp;
      if (n == 0) {
        ClockReading now{};
        if (!silence.Read(r, pos, &now)) return Attempt::kGiveUp;
        silence.ms = ElapsedMs(silence.since, now);
        if (want != 0 && silence.ms <= r.limitMs) continue;
        TRACE_AS("cSerialReadBufW", pApiLogFileName, kWrn, kSiteFull,
              "Win: ER iChkPos[%04d] iPos[%04d] lNext[%04d] liDifTime:iTimeout[%ld:%d]TIMEOUT!! >> Send NAK\n",
              static_cast<int>(chk), static_cast<int>(pos), static_cast<int>(blockLimit),
              static_cast<long>(silence.ms), static_cast<int>(r.limitMs));
        (void)lSerialWriteAck(r.port, 0);
        r.limitMs = kAfterGapNakMs;
        return Attempt::kRetry;
      }
    }
    silence.known = false;
    chk = pos;
    pos += static_cast<std::size_t>(n);
    NoteWritten(rx, pos);
    if (const std::optional<Attempt> ended = ScanTo(r, chk, pos, n, &sum, blockLimit, silence.ms)) return *ended;
    if (pos % kSatBlockSize == 0) {
      (void)lSerialWriteAck(r.port, 1);
      blockLimit += kSatBlockSize;
      TRACE_AS("cSerialReadBufW", pApiLogFileName, kWrn, kSiteFull,
            "Win: DLL->SAT Sent ACK\n\t     iChkPos[%06d]\n\t        iPos[%06d]\n\t       lNext[%06d]\n\t"
            "(lNext-iPos)[%06d]Diff To Read 16KBytes Packet!!!\n\t  iTimeout[%d]ms\n",
            static_cast<int>(chk), static_cast<int>(pos), static_cast<int>(blockLimit),
            static_cast<int>(blockLimit - pos), static_cast<int>(kGapMs));
      // The device's next block is waited for from the ACK on (the next
      // read that finds nothing reads the clock); every sixteenth block the
      // overall limit is looked at, for a device that never pauses.
      ClockReading now{};
      if (pos % (16 * kSatBlockSize) == 0 && !silence.Read(r, pos, &now)) return Attempt::kGiveUp;
    }
    r.limitMs = kGapMs;
    silence.ms = 0;
  }
}

// The receive buffer is not cleared before an attempt: whatever the attempt
// ends with, the buffer then holds its bytes and nothing after them.
Attempt ReceiveOnce(Reception& r, const ClockReading& start) {
  std::size_t pos = 0;
  const Attempt outcome = ReadFrame(r, start, pos);
  ClearAfter(gl_usTmpSatPkt, pos, kCapacity);
  return outcome;
}

}  // namespace

std::int32_t lSerialWriteAck(plat::Handle* port, std::int32_t accept) {
  const unsigned char b = accept ? ACK : NAK;
  if (plat::SerialWrite(*port, &b, 1, static_cast<int>(kGapMs)) == 1) {
    if (accept)
      TRACE(pApiLogFileName, kWrn, kSiteFull, "Win OK\n\t PC->SAT >>       Sent[%02Xh]ACK\n\n", b);
    else
      TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: WR\n\t PC->SAT >>       Sent[%02Xh]NAK\n", b);
    return 0;
  }
  TRACE(pApiLogFileName, kErr, kSiteFull, "Win Error writing ACK\n");
  return -1;
}

bool ReplySessions::Answers(std::int32_t session) const {
  if (count == 0) return true;
  for (int i = 0; i < count; ++i)
    if (numbers[i] == session) return true;
  return false;
}

bool ReplySessions::AnswersCode(int function) const {
  if (functionCount == 0) return true;
  for (int i = 0; i < functionCount; ++i)
    if (functions[i] == function) return true;
  return false;
}

std::int32_t cSerialReadBufW(char* buffer, std::int32_t size, plat::Handle* port, std::uint32_t replyTimeoutS,
                             const ReplySessions& accept) {
  if (buffer == nullptr || size <= 0) return -1;
  // A reply replaces the buffer's content whole; without one it is cleared.
  const auto failed = [buffer, size] {
    ClearBuffer(buffer, static_cast<std::size_t>(size));
    return -1;
  };
  const std::int64_t timeoutMs = std::int64_t{replyTimeoutS} * 1000;
  Reception r{port, buffer, static_cast<std::size_t>(size), timeoutMs, accept, 2 * timeoutMs};
  clock_gettimeMine(0, &r.begun);
  // The first attempt starts with reception; each later one when it begins.
  ClockReading start = r.begun;
  for (int left = kAttempts; left > 0; clock_gettimeMine(0, &start)) {
    switch (ReceiveOnce(r, start)) {
      case Attempt::kAccepted: return r.result;
      case Attempt::kGiveUp: return failed();
      case Attempt::kRetry: --left; break;
      // The right reply is still awaited within the reply timeout.
      case Attempt::kStale: r.limitMs = std::max<std::int64_t>(timeoutMs - MsSince(r.begun), 0); break;
    }
  }
  TRACE(pApiLogFileName, kInf, kSiteFull,
        "Win ER iChkPos[%04d] iPos[%04d] lNext[%04d] liDifTime:iTimeout[%ld:%d]FAIL TOO MANY ERRORS!!!\n", 0, 0, 0, 0L,
        static_cast<int>(r.limitMs));
  return failed();
}
