// A stand-in for another maker's SAT library: the sixteen functions,
// forwarded to a copy of this project's library (the path in the
// environment variable TAVSAT_MAKER_TARGET), changed as other makers'
// libraries differ: no VersaoDllTavSAT, the texts in Windows-1252, Base64 in
// CR LF lines. On 32-bit Windows its functions are stdcall, exported under
// their decorated names. MAKER_PARTIAL leaves AtualizarSoftwareSAT and
// TrocarCodigoDeAtivacao out.
#include <algorithm>
#include <cctype>
#include <string>

#include "lib/core/text_encoding.h"
#include "maker_forward.h"

namespace {

constexpr std::size_t kBase64Line = 76;

bool Base64Field(const std::string& field) {
  if (field.size() <= kBase64Line) return false;
  for (char c : field)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
  return true;
}

// The reply as another maker's library gives it.
std::string Altered(const char* reply) {
  std::string out;
  std::string text = reply != nullptr ? reply : "";
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t bar = std::min(text.find('|', at), text.size());
    std::string field = text.substr(at, bar - at);
    if (Base64Field(field))
      for (std::size_t k = kBase64Line; k < field.size(); k += kBase64Line + 2) field.insert(k, "\r\n");
    out += field;
    if (bar < text.size()) out += '|';
    at = bar + 1;
  }
  return ValidUtf8(out) ? Cp1252FromUtf8(out) : out;
}

thread_local std::string tReply;

template <typename... A>
char* Forward(const char* name, A... args) {
  using Function = char*(MAKER_TARGET_CALL*)(A...);
  const auto f = reinterpret_cast<Function>(maker::Target(name));
  tReply = f != nullptr ? Altered(f(args...)) : std::string("maker: no ") + name + " in TAVSAT_MAKER_TARGET";
  return tReply.data();
}

using Txt = const char*;

}  // namespace

extern "C" {

MAKER_API char* MAKER_CALL AtivarSAT(int s, int sub, Txt code, Txt cnpj, int uf) {
  return Forward("AtivarSAT", s, sub, code, cnpj, uf);
}
MAKER_API char* MAKER_CALL ComunicarCertificadoICPBRASIL(int s, Txt code, Txt cert) {
  return Forward("ComunicarCertificadoICPBRASIL", s, code, cert);
}
MAKER_API char* MAKER_CALL EnviarDadosVenda(int s, Txt code, Txt sale) { return Forward("EnviarDadosVenda", s, code, sale); }
MAKER_API char* MAKER_CALL CancelarUltimaVenda(int s, Txt code, Txt key, Txt data) {
  return Forward("CancelarUltimaVenda", s, code, key, data);
}
MAKER_API char* MAKER_CALL ConsultarSAT(int s) { return Forward("ConsultarSAT", s); }
MAKER_API char* MAKER_CALL TesteFimAFim(int s, Txt code, Txt sale) { return Forward("TesteFimAFim", s, code, sale); }
MAKER_API char* MAKER_CALL ConsultarStatusOperacional(int s, Txt code) {
  return Forward("ConsultarStatusOperacional", s, code);
}
MAKER_API char* MAKER_CALL ConsultarNumeroSessao(int s, Txt code, int asked) {
  return Forward("ConsultarNumeroSessao", s, code, asked);
}
MAKER_API char* MAKER_CALL ConfigurarInterfaceDeRede(int s, Txt code, Txt conf) {
  return Forward("ConfigurarInterfaceDeRede", s, code, conf);
}
MAKER_API char* MAKER_CALL AssociarAssinatura(int s, Txt code, Txt cnpjs, Txt sign) {
  return Forward("AssociarAssinatura", s, code, cnpjs, sign);
}
MAKER_API char* MAKER_CALL ExtrairLogs(int s, Txt code) { return Forward("ExtrairLogs", s, code); }
MAKER_API char* MAKER_CALL BloquearSAT(int s, Txt code) { return Forward("BloquearSAT", s, code); }
MAKER_API char* MAKER_CALL DesbloquearSAT(int s, Txt code) { return Forward("DesbloquearSAT", s, code); }
MAKER_API char* MAKER_CALL ConsultarUltimaSessaoFiscal(int s, Txt code) {
  return Forward("ConsultarUltimaSessaoFiscal", s, code);
}
#ifndef MAKER_PARTIAL
MAKER_API char* MAKER_CALL AtualizarSoftwareSAT(int s, Txt code) { return Forward("AtualizarSoftwareSAT", s, code); }
MAKER_API char* MAKER_CALL TrocarCodigoDeAtivacao(int s, Txt code, int option, Txt fresh, Txt again) {
  return Forward("TrocarCodigoDeAtivacao", s, code, option, fresh, again);
}
#endif

}  // extern "C"
