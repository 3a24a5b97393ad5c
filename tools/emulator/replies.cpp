// What the device answers to each function: the layouts of the SAT
// interface with the function's success code.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "emulator/emulator.h"

namespace {

// One row of the reply table. The pointers refer to string literals, so the address of a row stays
// valid while the program runs.
struct FunctionReply {
  const char* name;
  const char* code;
  const char* message;
};

constexpr FunctionReply kReplies[] = {
    {"AtivarSAT", "04000", "Ativado corretamente"},
    {"ComunicarCertificadoICPBRASIL", "05000", "Certificado transmitido com sucesso"},
    {"EnviarDadosVenda", "06000", "Emitido com sucesso + conteúdo notas."},
    {"CancelarUltimaVenda", "07000", "Cupom cancelado com sucesso + conteúdo CF-eSAT cancelado."},
    {"ConsultarSAT", "08000", "SAT em operação."},
    {"TesteFimAFim", "09000", "Emitido com sucesso"},
    {"ConsultarStatusOperacional", "10000", "Resposta com Sucesso."},
    {"ConsultarNumeroSessao", "11000", "Sessão consultada com sucesso"},
    {"ConfigurarInterfaceDeRede", "12000", "Rede Configurada com Sucesso"},
    {"AssociarAssinatura", "13000", "Assinatura do AC Registrada"},
    {"AtualizarSoftwareSAT", "14000", "Software Atualizado com Sucesso"},
    {"ExtrairLogs", "15000", "Transferência completa"},
    {"BloquearSAT", "16000", "Equipamento SAT bloqueado com sucesso."},
    {"DesbloquearSAT", "17000", "Equipamento SAT desbloqueado com sucesso."},
    {"TrocarCodigoDeAtivacao", "18000", "Código de ativação alterado com sucesso."},
    {"ConsultarUltimaSessaoFiscal", "19000", "Consulta realizada com sucesso"},
};

// Starts with one empty field, so the first field exists even for an empty payload. Empty fields
// are kept: "a||b" gives "a", "" and "b", and a closing bar adds an empty last field.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == '|') out.emplace_back(); else out.back() += c;
  }
  return out;
}

// Encodes whole groups of three bytes first, then pads a tail of one or two. A lone "M" (0x4D)
// becomes "TQ==": its top six bits are 19, the next six are 16, and two padding signs fill the
// group.
std::string Base64(const std::string& in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Adding to i instead of subtracting from size() keeps the unsigned comparison from wrapping on
  // inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    // The casts matter where char is signed: a byte above 0x7F would be sign-extended and
    // overwrite the bits of its neighbours.
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Formats the local time, not UTC. The result must fit in 31 characters plus the terminator; the
// full date and time used here takes 14.
std::string Now(const char* fmt) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

// Fields that follow the standard five in the function's success layout.
std::string Extra(const std::string& name) {
  if (name == "AtivarSAT") return "|" + Base64("-----BEGIN CERTIFICATE REQUEST-----\n-----END CERTIFICATE REQUEST-----\n");
  if (name == "ExtrairLogs") return "|" + Base64(Now("%Y%m%d%H%M%S") + "|SAT|info|log extraido\n");
  if (name == "TesteFimAFim") return "|" + Base64("<CFe/>") + "|" + Now("%Y%m%d%H%M%S") + "|000001|CFe" + std::string(44, '0');
  if (name == "ConsultarStatusOperacional")
    return "|900004019|DHCP|010.000.000.108|00:11:22:33:44:55|255.255.255.000|010.000.000.001|010.000.000.001|"
           "010.000.000.002|CONECTADO|ALTO|4 GB|1 MB|" + Now("%Y%m%d%H%M%S") + "|01.00.00|00.07|" + std::string(44, '0') +
           "|" + std::string(44, '0') + "|" + std::string(44, '0') + "|" + Now("%Y%m%d%H%M%S") + "|" +
           Now("%Y%m%d%H%M%S") + "|" + Now("%Y%m%d") + "|" + Now("%Y%m%d") + "|0";
  // Other functions add nothing, so their reply ends with the empty fifth field.
  return {};
}

}  // namespace

// Builds the reply from the payload alone: no activation code is checked and nothing is remembered
// between calls. The session number is echoed back, and a name outside the table gets code 99999.
std::string ReplyFor(const std::string& payload, const Faults& faults) {
  const std::vector<std::string> f = Split(payload);
  const std::string session = f.size() > 1 ? f[1] : "000000";
  const FunctionReply* fn = nullptr;
  for (const FunctionReply& r : kReplies)
    if (f[0] == r.name) fn = &r;
  std::string reply;
  if (fn == nullptr)
    reply = session + "|99999|Erro desconhecido||";
  else if (f[0] == "EnviarDadosVenda" || f[0] == "CancelarUltimaVenda")
    reply = session + "|" + fn->code + "|0000|" + fn->message + "|||" + Base64("<CFe/>") + "|" + Now("%Y%m%d%H%M%S") +
            "|CFe" + std::string(44, '0') + "|0.00||" + Base64("assinatura");
  else
    reply = session + "|" + fn->code + "|" + fn->message + "||" + Extra(f[0]);
  // A negative replySize leaves the reply as built. Otherwise the reply is cut or padded with 'A'
  // to exactly that many bytes, so 0 gives an empty reply and a large value an overlong one.
  if (faults.replySize >= 0) {
    const auto want = static_cast<size_t>(faults.replySize);
    reply.resize(want, 'A');
  }
  return reply;
}
