// Puts one command frame on the wire: checksum in place, 16384-byte blocks,
// the device's ACK or NAK after each.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "api/tavsat_api.h"
#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/zyt_utils.h"

namespace {

constexpr int kStallLimitMs = 2000;
constexpr int kAnswerLimitMs = 2000;
constexpr std::size_t kWholeTraceLimit = 1000;
constexpr std::size_t kBigHead = 900;
constexpr char kBigMark[] = "...**BIGPKG SLL-SAT**....";

// The frame text as the trace shows it, activation codes masked; long frames
// are shortened around the block end.
const char* TraceText(const char* frame, std::size_t frameLen, std::size_t blockEnd) {
  char* out = gl_TmpBuf;
  const std::size_t cap = GL_DEF_MAX_SAT_PKT_SIZE - 1;
  std::size_t n = 0;
  auto put = [&](const char* src, std::size_t frameOffset, std::size_t len) {
    len = std::min(len, cap - n);
    std::memcpy(out + n, src, len);
    if (frameOffset != SIZE_MAX) SAT_SecretsMask(out + n, frameOffset, len);
    n += len;
  };
  if (blockEnd <= kWholeTraceLimit) return SAT_SecretsMaskedText(frame, frameLen, out);
  const std::size_t from = blockEnd - kBigHead;
  put(frame, 0, kBigHead);
  put(kBigMark, SIZE_MAX, sizeof kBigMark - 1);
  put(frame + from, from, frameLen - from);
  out[n] = '\0';
  return out;
}

}  // namespace

std::int32_t cSerialReadAck(plat::Handle* port) {
  ClockReading start{};
  clock_gettimeMine(0, &start);
  // Past the first entries of a wait, stray bytes are counted, and the count
  // is traced once when the wait ends.
  constexpr long kStrayEntries = 16;
  long strays = 0;
  auto done = [&strays](std::int32_t answer) {
    if (strays > kStrayEntries)
      TRACE_AS("cSerialReadAck", pApiLogFileName, kWrn, kSiteFull,
               "Win:WR SAT->PC  <<       Rcvd[%ld] more bytes??? Expected ACK or NAK\n", strays - kStrayEntries);
    return answer;
  };
  // A whole frame that the device sent before its answer (a reply nobody
  // read) is skipped from its STX to its ETX: its bytes are neither ACK nor NAK.
  bool inStrayFrame = false;
  long strayFrameBytes = 0;
  // The clock is read again only when a read brings no answer.
  std::int64_t elapsed = 0;
  for (;;) {
    unsigned char b = 0;
    const long n = plat::SerialRead(*port, &b, 1, WaitLeft(kAnswerLimitMs, elapsed));
    if (n == 1 && (inStrayFrame || b == STX)) {
      ++strayFrameBytes;
      inStrayFrame = b != ETX;
      if (!inStrayFrame) {
        TRACE(pApiLogFileName, kWrn, kSiteFull,
              "Win:WR SAT->PC  <<       Rcvd Frame[%ld bytes]??? Expected ACK or NAK: skipped\n", strayFrameBytes);
        strayFrameBytes = 0;
      }
    } else if (n == 1 && b == ACK) {
      TRACE(pApiLogFileName, kWrn, kSiteFull, "Win\n\tSAT->PC  <<       Rcvd[%02Xh]ACK LibVer[%s] BuildDate[%s]\n", b,
            kVersionDate, kBuildStamp);
      return done(1);
    } else if (n == 1 && b == NAK) {
      TRACE(pApiLogFileName, kWrn, kSiteFull, "Win\n\tSAT->PC  <<       Rcvd[%02Xh]NAK\n", b);
      return done(0);
    } else if (n == 1 && ++strays <= kStrayEntries) {
      TRACE(pApiLogFileName, kWrn, kSiteFull, "Win:WR SAT->PC  <<       Rcvd[%02Xh]??? Expected ACK or NAK\n", b);
    }
    // Stray bytes do not hold the wait open past its limit.
    elapsed = MsSince(start);
    if (n < 0 || elapsed > kAnswerLimitMs) {
      TRACE(pApiLogFileName, kErr, kSiteFull, "Win << diff[%ld]> 2000 timeout\n", static_cast<long>(elapsed));
      return done(-1);
    }
  }
}

std::int32_t cSerialWriteBufW(char* frame, std::int32_t length, plat::Handle* port) {
  if (length < 2) return -1;
  const auto len = static_cast<std::size_t>(length);
  auto* bytes = reinterpret_cast<unsigned char*>(frame);
  SatSealInPlace(bytes, len);
  NoteWritten(frame, len + 2);
  const std::size_t total = len + 1;

  std::size_t offset = 0;
  for (std::size_t blockEnd = kSatBlockSize; offset < total; blockEnd += kSatBlockSize) {
    blockEnd = std::min(blockEnd, total);
    // The clock is read at the block's start, after a write that took part
    // of it, and after one that took nothing.
    ClockReading progress{};
    clock_gettimeMine(0, &progress);
    std::int64_t stalled = 0;
    while (offset < blockEnd) {
      const long n = plat::SerialWrite(*port, bytes + offset, blockEnd - offset, WaitLeft(kStallLimitMs, stalled));
      if (n > 0) {
        offset += static_cast<std::size_t>(n);
        if (offset < blockEnd) clock_gettimeMine(0, &progress);
        stalled = 0;
        continue;
      }
      stalled = MsSince(progress);
      if (n < 0 || stalled > kStallLimitMs) {
        TRACE(pApiLogFileName, kErr, kSiteFull,
              "Win: WriteFile rc[%06d]ER:SAT_API_ERR_WIN_DEV_COMM_WR_TIMEOUT \n\t*phComm[%08Xh] >> ulTxPktSz[%d] "
              "ulOffset[%d] ulBytesExpected[%d]Timeout\n",
              SAT_API_ERR_WIN_DEV_COMM_WR_TIMEOUT, HandleBits(*port), static_cast<int>(blockEnd),
              static_cast<int>(offset), static_cast<int>(total));
        return SAT_API_ERR_WIN_DEV_COMM_WR_TIMEOUT;
      }
    }
    if (TraceLevelAdmitted(kWrn)) {
      const char* text = TraceText(frame, total, blockEnd);
      if (blockEnd <= kWholeTraceLimit)
        TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: OK:hC[%08Xh]Sent \n\t PC->SAT >>   pusTxPkt[%03d:%s]\n",
              HandleBits(*port), static_cast<int>(blockEnd), text);
      else
        TRACE(pApiLogFileName, kWrn, kSiteFull,
              "Win: OK:hC[%08Xh]Sent ulTxPktSz[%05d]BIG \n\t PC->SAT >>   pusTxPkt[%03d:%s]\n", HandleBits(*port),
              static_cast<int>(blockEnd), static_cast<int>(std::strlen(text)), text);
    }
    if (TraceLevelAdmitted(kInf)) (void)SAT_API_CmdPktParcer(frame, static_cast<std::int32_t>(blockEnd));
    const std::int32_t answer = cSerialReadAck(port);
    if (answer == 0) {
      TRACE(pApiLogFileName, kErr, kSiteFull,
            "Win: rc[%06d]ER:NAK Recvd LastError[%d] << NAK rcry[%d]FAIL \n\t >> PC->SATPkt[%05d:%s]\n",
            SAT_API_ERR_WIN_DEV_COMM_TIMEOUTS, static_cast<int>(plat::LastError()), 3, static_cast<int>(blockEnd),
            TraceText(frame, total, 0));
      return SAT_API_ERR_WIN_DEV_COMM_TIMEOUTS;
    }
    if (answer < 0) {
      TRACE(pApiLogFileName, kErr, kSiteFull, "Win: rc[%06d]ER: LastError[%d] << ACK\n", -1,
            static_cast<int>(plat::LastError()));
      return -1;
    }
  }
  LogSATProtocolMsg(frame, 0, total);
  return static_cast<std::int32_t>(total);
}
