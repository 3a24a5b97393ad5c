// The application side's walks over a command line and a device reply, and
// its random numbers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zyt_sat_utils/sat_tables.h"
#include "zyt_utils/trace_log.h"

namespace {

// Follows strtol in base 10: leading blanks and a sign are accepted, reading stops at the first
// other character, and a field without digits gives 0. Leading zeros do not make it octal, so
// "06000" gives 6000.
std::int32_t LeadingNumber(const std::string& field) {
  return static_cast<std::int32_t>(std::strtol(field.c_str(), nullptr, 10));
}

// An empty text passes too, both lengths being 0, so SAT_APP_CmdParcer turns it away here as well.
bool OnlyPipes(const char* text) { return std::strspn(text, "|") == std::strlen(text); }

// Walks the fields of a text in order: leading(n, pos) for each "|" that opens
// the text, field(n, text, start) for each non-empty field (false stops the
// walk), empty(n, offset) for each "|" straight after a field's closing "|",
// offset counted from the field's start. A "|" that ends the text opens no field.
template <typename Leading, typename Field, typename Empty>
int WalkFields(const std::string& t, Leading leading, Field field, Empty empty) {
  int n = 0;
  std::size_t p = 0;
  // One counter numbers leading, filled and empty fields alike: "|a||b|" gives leading(1, 0),
  // field(2, "a"), empty(3, 2), field(4, "b") and returns 4.
  for (; p < t.size() && t[p] == '|'; ++p) leading(++n, p);
  while (p < t.size()) {
    // With no "|" left, find gives npos and min turns it into the text's end. p stands on a
    // character other than "|" here, so the field has at least one character.
    const std::size_t e = std::min(t.find('|', p), t.size());
    if (!field(++n, t.substr(p, e - p))) return -1;
    std::size_t q = e + 1;
    // After a last field with no closing "|", q is one past the size, so the bound must be tested
    // before t[q] is read.
    for (; q < t.size() && t[q] == '|'; ++q) empty(++n, q - p);
    p = q;
  }
  return n;
}

// One non-empty field of a reply. False when the walk stops here.
struct ReplyWalk {
  const char* command;
  std::int32_t commandSession;
  // This pointer and the two after it may be null; each is tested before it is written through.
  std::int32_t* lastSaleSession;
  std::int32_t* replySession;
  std::int32_t* returnCode;
  // Stays 0 when the walk meets no non-empty second field, as in "123||text".
  std::int32_t result = 0;

  bool Field(int n, const std::string& f) {
    const int len = static_cast<int>(f.size());
    const char* t = f.c_str();
    switch (n) {
      // Numbers count empty fields too: a reply that opens with "|" starts here at 2 or later, so
      // "|6000|" skips the session check and gives 6000 as the code.
      case 1: return Session(n, f);
      case 2:
        TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull, "--- << R%02d         EEEEE[%08d:%s]\n", n, len, t);
        result = LeadingNumber(f);
        if (returnCode) *returnCode = result;
        return true;
      case 3:
        TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull, "--- << R%02d      mensagem[%08d:%s]\n", n, len, t);
        return true;
      case 4:
        TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull, "--- << R%02d           cod[%08d:%s]\n", n, len, t);
        return true;
      case 5:
        TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull, "--- << R%02d mensagemSEFAZ[%08d:%s]\n", n, len, t);
        return true;
      case 6:
        TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull,
                 "--- << R%02d           CSR[%08d:%s] TipoCertificado(1 ou 2)ICP-BRASIL\n", n, len, t);
        return true;
      default:
        TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull, "--- << R%02d           ---[%08d:%s]UNKNOWN\n", n,
                 len, t);
        return true;
    }
  }

  bool Session(int n, const std::string& f) {
    const std::int32_t session = LeadingNumber(f);
    // Stored before the comparison, so the caller learns the reply's session even when the walk is
    // then refused.
    if (replySession) *replySession = session;
    const std::string cmd = command ? command : "";
    const int len = static_cast<int>(f.size());
    if (session == commandSession) {
      TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull,
               "--- << R%02d  numeroSessao[%08d:%s] Cmd:Rsp[%06d:%06d]OK:Match\n", n, len, f.c_str(), commandSession,
               session);
    } else if (cmd == "ConsultarUltimaSessaoFiscal") {
      // For this command a different session number is accepted: it is traced as a warning and the
      // walk goes on to the return code.
      TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kWrn, kSiteFull,
               "--- << R%02d  numeroSessao[%08d:%s] Cmd:Rsp[%06d:%06d]WR:UltimaVenda/Cancelamento!!!\n", n, len,
               f.c_str(), commandSession, session);
    } else {
      TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull,
               "--- << R%02d  numeroSessao[%08d:%s] Cmd:Rsp[%06d:%06d]WR:MissMatch!!!\n", n, len, f.c_str(),
               commandSession, session);
      // Stops the walk before field 2, so *returnCode keeps the caller's value and
      // SAT_APP_RspParcer returns 0.
      return false;
    }
    // These commands get here only when the sessions match. The return code is still unread, so a
    // sale that the device refuses is recorded as well.
    if ((cmd == "EnviarDadosVenda" || cmd == "CancelarUltimaVenda" || cmd == "TesteFimAFim") && lastSaleSession)
      *lastSaleSession = commandSession;
    return true;
  }
};

}  // namespace

std::int32_t SAT_APP_CmdParcer(const char* text) {
  if (text == nullptr) {
    TRACE(pLogZytSatUtils, kInf, kSiteFull, "--- argc[%02d] SatArgs=NULL\n", 0);
    return 0;
  }
  const std::string copy = text;
  const int len = static_cast<int>(copy.size());
  if (OnlyPipes(text)) {
    TRACE(pLogZytSatUtils, kInf, kSiteFull, "--- argc[%02d] SatArgs=[%08d:%s]WARNING INVALID SAT ARGS HAS NO PIPE SEPARATOR!!!\n",
          0, len, text);
    return 0;
  }
  const int n = WalkFields(
      copy,
      [](int k, std::size_t pos) {
        TRACE_AS("SAT_APP_CmdParcer", pLogZytSatUtils, kInf, kSiteFull,
                 "--- >> P%02d  ------------[0000:NULL] pAllocedArgs[%d]=[%02Xh]\n", k, static_cast<int>(pos), 0x7C);
      },
      [](int k, const std::string& f) {
        if (k <= 6)
          TRACE_AS("SAT_APP_CmdParcer", pLogZytSatUtils, kInf, kSiteFull, "--- >> P%02d  ------------[%08d:%s]\n", k,
                   static_cast<int>(f.size()), f.c_str());
        else
          TRACE_AS("SAT_APP_CmdParcer", pLogZytSatUtils, kInf, kSiteFull, "--- >> P%02d  ------------[%08d:%s]UNKNOWN\n", k,
                   static_cast<int>(f.size()), f.c_str());
        return true;
      },
      [](int k, std::size_t offset) {
        TRACE_AS("SAT_APP_CmdParcer", pLogZytSatUtils, kInf, kSiteFull,
                 "--- >> P%02d  ------------[0000:NULL] pSatArg[%d]=[%02Xh]\n", k, static_cast<int>(offset), 0x7C);
      });
  // One more than the last field's number: "a|b" gives 3. The field callback does not stop the
  // walk, so a text with any field gives at least 2 and 0 is left for the rejected ones.
  return n + 1;
}

// A result of 0 has several sources: a null, empty or pipes-only reply, a version text, a refused
// session, or a code field that is missing or reads as 0. *returnCode is written only when field 2
// is read.
std::int32_t SAT_APP_RspParcer(const char* command, std::int32_t commandSession, std::int32_t* lastSaleSession,
                               std::int32_t* replySession, std::int32_t* returnCode, const char* reply) {
  if (reply == nullptr) {
    TRACE(pLogZytSatUtils, kInf, kSiteFull, "--- rc[%05d]WR:pSatResult=NULL\n", 0);
    return 0;
  }
  const int len = static_cast<int>(std::strlen(reply));
  if (len == 0) {
    TRACE(pLogZytSatUtils, kInf, kSiteFull, "--- rc[%05d]WR:pSatResult Len=0\n", 0);
    return 0;
  }
  // Must come before the search for "|": a version text without one would otherwise be returned as
  // -1101.
  if (std::strncmp(reply, "TAVSAT ", 7) == 0) {
    TRACE(pLogZytSatUtils, kInf, kSiteFull, "--- << R%02d << R01  VerDllTavSAT[%08d:%s] rc[%05d]OK\n", 1, len, reply, 0);
    return 0;
  }
  if (std::strchr(reply, '|') == nullptr) {
    TRACE(pLogZytSatUtils, kErr, kSiteFull, "--- rc[%06d]APP:ER\n\t << E%02d << API_ERR_MSG[%08d:%s]\n", -1101, 1, len, reply);
    return -1101;
  }
  if (OnlyPipes(reply)) {
    TRACE(pLogZytSatUtils, kInf, kSiteFull, "--- argc[%02d] SatArgs=[%08d:%s]WARNING INVALID SAT ARGS HAS NO PIPE SEPARATOR!!!\n",
          0, len, reply);
    return 0;
  }
  const std::string copy = reply;
  // Filled by position, so the order of ReplyWalk's members matters; result keeps its default of
  // 0.
  ReplyWalk walk{command, commandSession, lastSaleSession, replySession, returnCode};
  const int n = WalkFields(
      copy,
      [](int k, std::size_t pos) {
        TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull,
                 "--- << R%02d  ------------[0000:NULL] pAllocedArgs[%d]=[%02Xh]\n", k, static_cast<int>(pos), 0x7C);
      },
      [&walk](int k, const std::string& f) { return walk.Field(k, f); },
      [](int k, std::size_t) {
        TRACE_AS("SAT_APP_RspParcer", pLogZytSatUtils, kInf, kSiteFull, "--- << R%02d              [NULL]\n", k);
      });
  if (n < 0) return 0;
  return walk.result;
}

std::uint32_t SAT_APP_GenRndNum(std::uint32_t n) {
  // Zero has no remainder: the only number below 1 is 0.
  if (n == 0) return 0;
  const std::int64_t us = plat::WallClockMicros();
  // Whole milliseconds, cut to 32 bits: 1234567 microseconds give 1 * 1000 + 234 = 1234.
  const auto seed = static_cast<std::int32_t>(static_cast<std::uint32_t>((us / 1000000) * 1000 + (us % 1000000) / 1000));
  // Seeding on each call restarts the sequence std::rand draws from, for its other users too; the
  // same millisecond gives the same draw.
  std::srand(static_cast<unsigned>(seed));
  // The result lies between 0 and n - 1, and does not exceed RAND_MAX however large n is.
  return static_cast<std::uint32_t>(std::rand()) % n;
}
