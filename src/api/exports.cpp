// The sixteen SAT functions and VersaoDllTavSAT: each, one call at a time,
// clears the shared buffer, formats its command line, runs the exchange and
// returns the calling thread's copy of the result.
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tavsat.h"
#include "api/call_serialiser.h"
#include "api/command_line.h"
#include "api/tavsat_api.h"
#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/zyt_utils.h"

// The time-outs start from the table's and follow SAT.ini.
constinit std::array<RetCode98Row, kSatFunctionCount> tRetCode98 = [] {
  // Evaluated at compile time, so the rows are filled before any dynamic initialiser runs. Row i
  // describes entry i of kSatFunctionTable; the exports and LoadTimeout both index the two tables
  // with the same number.
  std::array<RetCode98Row, kSatFunctionCount> rows{};
  for (int i = 0; i < kSatFunctionCount; ++i)
    rows[i] = {i, kSatFunctionTable[i].codePrefix, kSatFunctionTable[i].defaultTimeoutS};
  return rows;
}();

namespace {

// Each enumerator is an index into kSatFunctionTable and tRetCode98, so the order here must follow
// the table's. A swapped pair would send one function's name with another's arguments and
// time-out.
enum Row {
  kAtivarSAT, kComunicarCertificado, kEnviarDadosVenda, kCancelarUltimaVenda, kConsultarSAT, kTesteFimAFim,
  kConsultarStatusOperacional, kConsultarNumeroSessao, kConfigurarInterfaceDeRede, kAssociarAssinatura,
  kAtualizarSoftwareSAT, kExtrairLogs, kBloquearSAT, kDesbloquearSAT, kTrocarCodigoDeAtivacao,
  kConsultarUltimaSessaoFiscal,
};

// The rows name the function table's own in its order.
constexpr bool RowIs(Row row, std::string_view name) { return name == kSatFunctionTable[row].name; }
static_assert(RowIs(kAtivarSAT, "AtivarSAT") && RowIs(kComunicarCertificado, "ComunicarCertificadoICPBRASIL") &&
              RowIs(kEnviarDadosVenda, "EnviarDadosVenda") && RowIs(kCancelarUltimaVenda, "CancelarUltimaVenda") &&
              RowIs(kConsultarSAT, "ConsultarSAT") && RowIs(kTesteFimAFim, "TesteFimAFim") &&
              RowIs(kConsultarStatusOperacional, "ConsultarStatusOperacional") &&
              RowIs(kConsultarNumeroSessao, "ConsultarNumeroSessao") &&
              RowIs(kConfigurarInterfaceDeRede, "ConfigurarInterfaceDeRede") &&
              RowIs(kAssociarAssinatura, "AssociarAssinatura") && RowIs(kAtualizarSoftwareSAT, "AtualizarSoftwareSAT") &&
              RowIs(kExtrairLogs, "ExtrairLogs") && RowIs(kBloquearSAT, "BloquearSAT") &&
              RowIs(kDesbloquearSAT, "DesbloquearSAT") && RowIs(kTrocarCodigoDeAtivacao, "TrocarCodigoDeAtivacao") &&
              RowIs(kConsultarUltimaSessaoFiscal, "ConsultarUltimaSessaoFiscal") &&
              kConsultarUltimaSessaoFiscal + 1 == kSatFunctionCount);

// Measured in the buffer itself, because the return code of an exchange is a status and not a
// length.
std::size_t ResultLength() { return plat::TextLength(gl_sSatPkt, GL_DEF_MAX_SAT_PKT_SIZE); }

// Steps shared by every call before its command line.
void StartCall(const char* name) {
  // This goes first: it may reload SAT.ini, and the first call of the process replaces the whole
  // of gl_tSat. A command name stored before it would be wiped.
  init_global_sat_struct();
  ClearBuffer(gl_sSatPkt, GL_DEF_MAX_SAT_PKT_SIZE);
  // The log watchdog compares this name with its list of long commands, so it has to be the
  // table's spelling.
  ZYT_CopyText(gl_tSat.CurSatCmdInProc, sizeof gl_tSat.CurSatCmdInProc, name);
}

// StartCall has to come before the CommandLine is made, since clearing the buffer afterwards would
// erase the command being built.
CommandLine Begin(Row row) {
  StartCall(kSatFunctionTable[row].name);
  return CommandLine(kSatFunctionTable[row].name);
}

// A command line that does not fit the buffer is never sent.
std::int32_t TooLong(const char* function) {
  // The partial command is replaced by the error text, so the caller receives a readable result
  // through the same path as a reply.
  ReplaceText(gl_sSatPkt, "SAT Erro[%06d]Win Comando maior que o buffer do SAT L[%04d] F[%s] ", SAT_API_ERR_CMD_TOO_LONG,
              1960, function);
  return SAT_API_ERR_CMD_TOO_LONG;
}

// The two-digit function index of a row's return codes ("060": 06).
int FunctionOf(Row row) { return (tRetCode98[row].prefix[0] - '0') * 10 + (tRetCode98[row].prefix[1] - '0'); }

// What answers the row's command: its sessions and its function's codes. The
// last fiscal session is answered whatever its number, by a sale's, a
// cancellation's or its own code; ConsultarNumeroSessao by the reply that the
// session it asks about had, whatever its function.
ReplySessions Accepted(Row row, const CommandLine& line) {
  // For the last fiscal session the list of sessions starts empty, so only the function codes
  // added below are left to tell a reply apart.
  ReplySessions accept = row == kConsultarUltimaSessaoFiscal ? ReplySessions{} : line.sessions();
  // Returning here leaves functionCount untouched: the reply is recognised by session alone.
  if (row == kConsultarNumeroSessao) return accept;
  // functionCount is both the next free slot and the final count. ConsultarUltimaSessaoFiscal
  // takes the most places, three beyond those already in use.
  accept.functions[accept.functionCount++] = FunctionOf(row);
  if (row == kConsultarUltimaSessaoFiscal) {
    accept.functions[accept.functionCount++] = FunctionOf(kEnviarDadosVenda);
    accept.functions[accept.functionCount++] = FunctionOf(kCancelarUltimaVenda);
  }
  return accept;
}

// The result and its length, which the caller's copy takes.
std::string_view Finish(Row row, CommandLine& line, std::int32_t session) {
  // finish comes before any use of length, and its result decides whether the line is sent at all.
  const bool fits = line.finish();
  // The level is checked first so that the masked copy is made only when the entry will be logged.
  // The activation code must not reach the log in clear, hence the masked text.
  if (row == kConsultarUltimaSessaoFiscal && fits && TraceLevelAdmitted(kInf))
    TRACE_AS(kSatFunctionTable[row].name, pApiLogFileName, kInf, kSiteFull, " rc[%06d]WR\n\t >> SAT_Cmd[%05d:%s]\n", 0,
             static_cast<int>(line.length()), SAT_SecretsMaskedText(gl_sSatPkt, line.length(), gl_TmpBuf));
  const ReplySessions accept = Accepted(row, line);
  // The time-out is read only now, after StartCall, so an edited SAT.ini already applies to this
  // command. Either branch leaves the text for the caller in gl_sSatPkt.
  const std::int32_t rc =
      fits ? Communicate(gl_sSatPkt, line.length(), static_cast<std::uint32_t>(tRetCode98[row].timeout), accept)
           : TooLong(kSatFunctionTable[row].name);
  // Taken after the exchange, because by now the buffer holds the answer and no longer the
  // command.
  const std::size_t length = ResultLength();
  // Sales and cancellations are recorded whatever rc says, so a failed one leaves its error text
  // on file too.
  if (row == kEnviarDadosVenda || row == kCancelarUltimaVenda)
    write_operation_result(gl_sSatPkt, ReducedSession(session), static_cast<std::uint32_t>(length),
                           row == kEnviarDadosVenda ? "venda-cprx-" : "canc-cprx-");
  const int len = static_cast<int>(length);
  // This function logs its answer on success as well as failure; the others log here only when rc
  // is negative.
  if (row == kConsultarUltimaSessaoFiscal) {
    if (rc < 0)
      TRACE_AS(kSatFunctionTable[row].name, pApiLogFileName, kErr, kSiteFull,
               " rc[%06d]ER\n\tSAT->PC <<    SAT_Rsp[%05d:%s]\n", rc, len, gl_sSatPkt);
    else
      TRACE_AS(kSatFunctionTable[row].name, pApiLogFileName, kInf, kSiteFull,
               " rc[%06d]OK\n\tSAT->PC <<    SAT_Rsp[%05d:%s]\n", rc, len, gl_sSatPkt);
  } else if (rc < 0) {
    TRACE_AS(kSatFunctionTable[row].name, pApiLogFileName, kErr, kSiteFull, " rc[%06d]ER\n\t << %s[%05d:%s]\n", rc,
             row == kComunicarCertificado ? "SAT_Resp" : "SAT_Rsp", len, gl_sSatPkt);
  }
  // The view points into the shared buffer and is good only until the next call clears it.
  return {gl_sSatPkt, length};
}

}  // namespace

extern "C" {

// The chained calls set the order of the fields on the command line, so they must follow the order
// the device expects. Codes go through secret and other strings through text; the remaining
// exports keep to this pattern.
char* TAVSAT_CALL AtivarSAT(int numeroSessao, int subComando, const char* codigoDeAtivacao, const char* CNPJ, int cUF) {
  return RunCall([&] {
    CommandLine c = Begin(kAtivarSAT);
    c.session(numeroSessao).integer(subComando).secret(codigoDeAtivacao).text(CNPJ).integer(cUF);
    return Finish(kAtivarSAT, c, numeroSessao);
  });
}

// Its failures are logged with the tag SAT_Resp where the other functions use SAT_Rsp.
char* TAVSAT_CALL ComunicarCertificadoICPBRASIL(int numeroSessao, const char* codigoDeAtivacao, const char* certificado) {
  return RunCall([&] {
    CommandLine c = Begin(kComunicarCertificado);
    c.session(numeroSessao).secret(codigoDeAtivacao).text(certificado);
    return Finish(kComunicarCertificado, c, numeroSessao);
  });
}

// Finish records the result of this call under the prefix "venda-cprx-", using the reduced session
// number.
char* TAVSAT_CALL EnviarDadosVenda(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda) {
  return RunCall([&] {
    CommandLine c = Begin(kEnviarDadosVenda);
    c.session(numeroSessao).secret(codigoDeAtivacao).text(dadosVenda);
    return Finish(kEnviarDadosVenda, c, numeroSessao);
  });
}

// The key of the sale comes before the cancellation data; the result is recorded under
// "canc-cprx-".
char* TAVSAT_CALL CancelarUltimaVenda(int numeroSessao, const char* codigoDeAtivacao, const char* chave,
                          const char* dadosCancelamento) {
  return RunCall([&] {
    CommandLine c = Begin(kCancelarUltimaVenda);
    c.session(numeroSessao).secret(codigoDeAtivacao).text(chave).text(dadosCancelamento);
    return Finish(kCancelarUltimaVenda, c, numeroSessao);
  });
}

// The session number is the only argument: no activation code is sent.
char* TAVSAT_CALL ConsultarSAT(int numeroSessao) {
  return RunCall([&] {
    CommandLine c = Begin(kConsultarSAT);
    c.session(numeroSessao);
    return Finish(kConsultarSAT, c, numeroSessao);
  });
}

// Takes the same arguments as EnviarDadosVenda, but its result is not recorded as an operation.
char* TAVSAT_CALL TesteFimAFim(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda) {
  return RunCall([&] {
    CommandLine c = Begin(kTesteFimAFim);
    c.session(numeroSessao).secret(codigoDeAtivacao).text(dadosVenda);
    return Finish(kTesteFimAFim, c, numeroSessao);
  });
}

char* TAVSAT_CALL ConsultarStatusOperacional(int numeroSessao, const char* codigoDeAtivacao) {
  return RunCall([&] {
    CommandLine c = Begin(kConsultarStatusOperacional);
    c.session(numeroSessao).secret(codigoDeAtivacao);
    return Finish(kConsultarStatusOperacional, c, numeroSessao);
  });
}

// session is called twice, so both numbers enter the accepted sessions: the call's own and the one
// being asked about. With 100 asking about 99, a reply to either is taken.
char* TAVSAT_CALL ConsultarNumeroSessao(int numeroSessao, const char* codigoDeAtivacao, int cNumeroDeSessao) {
  return RunCall([&] {
    CommandLine c = Begin(kConsultarNumeroSessao);
    c.session(numeroSessao).secret(codigoDeAtivacao).session(cNumeroDeSessao);
    return Finish(kConsultarNumeroSessao, c, numeroSessao);
  });
}

char* TAVSAT_CALL ConfigurarInterfaceDeRede(int numeroSessao, const char* codigoDeAtivacao, const char* dadosConfiguracao) {
  return RunCall([&] {
    CommandLine c = Begin(kConfigurarInterfaceDeRede);
    c.session(numeroSessao).secret(codigoDeAtivacao).text(dadosConfiguracao);
    return Finish(kConfigurarInterfaceDeRede, c, numeroSessao);
  });
}

char* TAVSAT_CALL AssociarAssinatura(int numeroSessao, const char* codigoDeAtivacao, const char* CNPJvalue,
                         const char* assinaturaCNPJs) {
  return RunCall([&] {
    CommandLine c = Begin(kAssociarAssinatura);
    c.session(numeroSessao).secret(codigoDeAtivacao).text(CNPJvalue).text(assinaturaCNPJs);
    return Finish(kAssociarAssinatura, c, numeroSessao);
  });
}

// The built-in SAT.ini gives this command 1800 seconds, so the calling thread may be held for half
// an hour.
char* TAVSAT_CALL AtualizarSoftwareSAT(int numeroSessao, const char* codigoDeAtivacao) {
  return RunCall([&] {
    CommandLine c = Begin(kAtualizarSoftwareSAT);
    c.session(numeroSessao).secret(codigoDeAtivacao);
    return Finish(kAtualizarSoftwareSAT, c, numeroSessao);
  });
}

char* TAVSAT_CALL ExtrairLogs(int numeroSessao, const char* codigoDeAtivacao) {
  return RunCall([&] {
    CommandLine c = Begin(kExtrairLogs);
    c.session(numeroSessao).secret(codigoDeAtivacao);
    return Finish(kExtrairLogs, c, numeroSessao);
  });
}

char* TAVSAT_CALL BloquearSAT(int numeroSessao, const char* codigoDeAtivacao) {
  return RunCall([&] {
    CommandLine c = Begin(kBloquearSAT);
    c.session(numeroSessao).secret(codigoDeAtivacao);
    return Finish(kBloquearSAT, c, numeroSessao);
  });
}

char* TAVSAT_CALL DesbloquearSAT(int numeroSessao, const char* codigoDeAtivacao) {
  return RunCall([&] {
    CommandLine c = Begin(kDesbloquearSAT);
    c.session(numeroSessao).secret(codigoDeAtivacao);
    return Finish(kDesbloquearSAT, c, numeroSessao);
  });
}

// The new code and its confirmation are passed on as given, without being compared here, and both
// are marked secret like the current one.
char* TAVSAT_CALL TrocarCodigoDeAtivacao(int numeroSessao, const char* codigoDeAtivacao, int opcao, const char* novoCodigo,
                             const char* confNovoCodigo) {
  return RunCall([&] {
    CommandLine c = Begin(kTrocarCodigoDeAtivacao);
    c.session(numeroSessao).secret(codigoDeAtivacao).integer(opcao).secret(novoCodigo).secret(confNovoCodigo);
    return Finish(kTrocarCodigoDeAtivacao, c, numeroSessao);
  });
}

// numeroSessao is sent, but the reply isn't matched against it, since it may carry the number of
// an earlier session.
char* TAVSAT_CALL ConsultarUltimaSessaoFiscal(int numeroSessao, const char* codigoDeAtivacao) {
  return RunCall([&] {
    CommandLine c = Begin(kConsultarUltimaSessaoFiscal);
    c.session(numeroSessao).secret(codigoDeAtivacao);
    return Finish(kConsultarUltimaSessaoFiscal, c, numeroSessao);
  });
}

// Answers from the library alone, without an exchange with the device; StartCall still runs, so
// SAT.ini is created or reloaded here too.
char* TAVSAT_CALL VersaoDllTavSAT(void) {
  return RunCall([&] {
    StartCall("VersaoDllTavSAT");
    // sizeof counts the closing zero, which is copied as well; the view returned leaves it out. A
    // text of five characters copies six bytes and returns a length of five.
    std::memcpy(gl_sSatPkt, kVersionText, sizeof kVersionText);
    NoteWritten(gl_sSatPkt, sizeof kVersionText);
    return std::string_view(gl_sSatPkt, sizeof kVersionText - 1);
  });
}

}  // extern "C"
