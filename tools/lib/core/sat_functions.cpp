#include "lib/core/sat_functions.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "zyt_sat_utils/sat_functions.h"
#include "tools/platform/call_convention.h"

namespace {

constexpr SatParamKind S = SatParamKind::kSession, I = SatParamKind::kInteger, T = SatParamKind::kText,
                       X = SatParamKind::kXml, C = SatParamKind::kCode;

// A call through a function's address, its values taken from the args in
// the order of its parameters: ints and texts each in their own order.
template <typename V>
V Take(const SatArgs& a, std::size_t& i, std::size_t& t);
template <>
int Take<int>(const SatArgs& a, std::size_t& i, std::size_t&) { return a.ints[i++]; }
template <>
const char* Take<const char*>(const SatArgs& a, std::size_t&, std::size_t& t) { return a.texts[t++].c_str(); }

// GCC drops a calling convention from a type that depends on a template's
// parameters, so stdcall is called through plain types, by the number of
// parameters: on 32-bit Windows, the only system with stdcall, an int and a
// pointer are each one four-byte word on the stack.
using Word = std::uintptr_t;
using Std0 = char*(TAVSAT_TOOLS_STDCALL*)();
using Std1 = char*(TAVSAT_TOOLS_STDCALL*)(Word);
using Std2 = char*(TAVSAT_TOOLS_STDCALL*)(Word, Word);
using Std3 = char*(TAVSAT_TOOLS_STDCALL*)(Word, Word, Word);
using Std4 = char*(TAVSAT_TOOLS_STDCALL*)(Word, Word, Word, Word);
using Std5 = char*(TAVSAT_TOOLS_STDCALL*)(Word, Word, Word, Word, Word);

char* CallStdcall(void* f, const Word* w, std::size_t n) {
  switch (n) {
    case 0: return reinterpret_cast<Std0>(f)();
    case 1: return reinterpret_cast<Std1>(f)(w[0]);
    case 2: return reinterpret_cast<Std2>(f)(w[0], w[1]);
    case 3: return reinterpret_cast<Std3>(f)(w[0], w[1], w[2]);
    case 4: return reinterpret_cast<Std4>(f)(w[0], w[1], w[2], w[3]);
    default: return reinterpret_cast<Std5>(f)(w[0], w[1], w[2], w[3], w[4]);
  }
}

Word AsWord(int v) { return static_cast<Word>(v); }
Word AsWord(const char* v) { return reinterpret_cast<Word>(v); }

template <typename... P, std::size_t... K>
char* CallAt(const SatEntry& e, const std::tuple<P...>& v, std::index_sequence<K...>) {
  if (e.stdcall) {
    const Word words[sizeof...(P) + 1] = {AsWord(std::get<K>(v))...};
    return CallStdcall(e.address, words, sizeof...(P));
  }
  return reinterpret_cast<char* (*)(P...)>(e.address)(std::get<K>(v)...);
}

template <typename... P>
char* Invoke(const SatEntry& e, const SatArgs& a) {
  [[maybe_unused]] std::size_t i = 0, t = 0;  // none is taken by a function of no parameters
  // A braced list takes the values left to right.
  const std::tuple<P...> values{Take<P>(a, i, t)...};
  return CallAt(e, values, std::index_sequence_for<P...>{});
}

using Invoker = char* (*)(const SatEntry&, const SatArgs&);
using Txt = const char*;

struct Row {
  const char* name;
  std::vector<SatParam> params;
  bool admin;
  Invoker invoke;
  SatReplyLayout reply;
};

// The fields every reply has after its return code.
constexpr SatReplyField kEveryReply[] = {{"mensagem", "mensagem"}, {"cod", "cod"}, {"mensagemSEFAZ", "mensagem_sefaz"}};

std::vector<SatReplyField> Standard(std::vector<SatReplyField> own = {}) {
  std::vector<SatReplyField> out(std::begin(kEveryReply), std::end(kEveryReply));
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

// A sale's and a cancellation's: the detail code, then the signed CF-e and its facts.
SatReplyLayout Fiscal() {
  return {true, Standard({{"arquivoCFeSAT", "arquivo_cfe", "xml"}, {"timeStamp", "timestamp"}, {"chaveConsulta", "chave"},
                          {"valorTotalCFe", "total"}, {"CPFCNPJValue", "cpf_cnpj"}, {"assinaturaQRCODE", "assinatura_qrcode"}})};
}

SatReplyLayout OperationalStatusLayout() {
  std::vector<SatReplyField> own;
  for (const char* name : {"NSERIE", "TIPO_LAN", "LAN_IP", "LAN_MAC", "LAN_MASK", "LAN_GW", "LAN_DNS_1", "LAN_DNS_2",
                           "STATUS_LAN", "NIVEL_BATERIA", "MT_TOTAL", "MT_USADA", "DH_ATUAL", "VER_SB", "VER_LAYOUT",
                           "ULTIMO_CF_E_SAT", "LISTA_INICIAL", "LISTA_FINAL", "DH_CFE", "DH_ULTIMA", "CERT_EMISSAO",
                           "CERT_VENCIMENTO", "ESTADO_OPERACAO"})
    own.push_back({name, nullptr, nullptr, std::string_view(name) == "LISTA_FINAL"});
  return {false, Standard(std::move(own))};
}

std::vector<Row> Rows() {
  const SatReplyLayout standard{false, Standard()};
  return {
      {"AtivarSAT",
       {{"numeroSessao", S}, {"subComando", I, "tipo_certificado", 1, 2}, {"codigoDeAtivacao", C}, {"CNPJ", T, "cnpj"},
        {"cUF", I, "codigo_uf", 11, 53}},
       true, Invoke<int, int, Txt, Txt, int>, {false, Standard({{"CSR", "csr", "csr_pem"}})}},
      {"ComunicarCertificadoICPBRASIL", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"certificado", T, "certificado"}},
       false, Invoke<int, Txt, Txt>, standard},
      {"EnviarDadosVenda", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"dadosVenda", X, "dados_venda"}}, false,
       Invoke<int, Txt, Txt>, Fiscal()},
      {"CancelarUltimaVenda",
       {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"chave", T, "chave_cfe"}, {"dadosCancelamento", X, "dados_cancelamento"}},
       false, Invoke<int, Txt, Txt, Txt>, Fiscal()},
      {"ConsultarSAT", {{"numeroSessao", S}}, false, Invoke<int>, standard},
      {"TesteFimAFim", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"dadosVenda", X, "dados_venda"}}, false,
       Invoke<int, Txt, Txt>,
       {false, Standard({{"arquivoCFeBase64", "arquivo_cfe", "xml"}, {"timeStamp", "timestamp"},
                         {"numDocFiscal", "numero_documento"}, {"chaveConsulta", "chave"}})}},
      {"ConsultarStatusOperacional", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false, Invoke<int, Txt>, OperationalStatusLayout()},
      // Its reply is the one the session asked about had, in that function's layout.
      {"ConsultarNumeroSessao",
       {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"cNumeroDeSessao", I, "numero_sessao", 1, 999999}}, false,
       Invoke<int, Txt, int>, standard},
      {"ConfigurarInterfaceDeRede",
       {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"dadosConfiguracao", X, "configuracao"}}, true,
       Invoke<int, Txt, Txt>, standard},
      {"AssociarAssinatura",
       {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"CNPJvalue", T, "sequencia_cnpj"},
        {"assinaturaCNPJs", T, "assinatura_ac"}},
       false, Invoke<int, Txt, Txt, Txt>, standard},
      {"AtualizarSoftwareSAT", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, true, Invoke<int, Txt>, standard},
      {"ExtrairLogs", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false, Invoke<int, Txt>,
       {false, Standard({{"arquivoLog", nullptr, "log"}})}},
      {"BloquearSAT", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, true, Invoke<int, Txt>,
       standard},
      {"DesbloquearSAT", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false, Invoke<int, Txt>, standard},
      // The hub holds the activation code; option 2 proves itself with the
      // emergency code that the till gives instead.
      {"TrocarCodigoDeAtivacao",
       {{"numeroSessao", S}, {"codigoDeAtivacao", C, "codigo_emergencia", 0, 0, true}, {"opcao", I, "opcao", 1, 2},
        {"novoCodigo", C, "novo_codigo_ativacao"}, {"confNovoCodigo", C, "novo_codigo_ativacao"}},
       true, Invoke<int, Txt, int, Txt, Txt>, standard},
      {"ConsultarUltimaSessaoFiscal", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false, Invoke<int, Txt>, standard},
      {"VersaoDllTavSAT", {}, false, Invoke<>, {}},
  };
}

std::string Lower(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<SatFunction> Build() {
  std::vector<SatFunction> out;
  for (Row& r : Rows()) {
    SatFunction f{r.name, std::move(r.params), r.admin, Lower(r.name)};
    f.index = out.size();
    f.invoke = r.invoke;
    f.reply = std::move(r.reply);
    // The time-out and the code family are the library's own.
    if (const SatFunctionRow* lib = SatFunctionNamed(r.name)) {
      f.defaultTimeoutS = lib->defaultTimeoutS;
      f.codeFamily = lib->codePrefix;
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

const std::vector<SatFunction>& SatFunctions() {
  static const std::vector<SatFunction> kFunctions = Build();
  return kFunctions;
}

const SatFunction* SatFunctionByName(std::string_view name) {
  for (const SatFunction& f : SatFunctions())
    if (name == f.name) return &f;
  return nullptr;
}

const SatFunction* SatFunctionByRoute(std::string_view route) {
  for (const SatFunction& f : SatFunctions())
    if (route == f.route) return &f;
  return nullptr;
}

const SatFunction* SatFunctionOfCode(std::string_view code) {
  for (const SatFunction& f : SatFunctions())
    if (!f.codeFamily.empty() && code.substr(0, 3) == f.codeFamily) return &f;
  return nullptr;
}

namespace {

// The edits (a letter added, dropped or changed) from one name to the other, without case.
std::size_t Distance(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

const SatFunction* NearestSatFunction(std::string_view name) {
  const SatFunction* nearest = nullptr;
  std::size_t best = name.size() / 3 + 2;  // farther than this is another word
  for (const SatFunction& f : SatFunctions())
    if (const std::size_t d = Distance(name, f.name); d < best) best = d, nearest = &f;
  return nearest;
}

bool FunctionOwn(const SatReplyField& field) {
  for (const SatReplyField& every : kEveryReply)
    if (std::string_view(field.name) == every.name) return false;
  return true;
}

bool HubServes(const SatFunction& f) { return !f.codeFamily.empty(); }

std::string AdminFunctionNames() {
  std::vector<const char*> names;
  for (const SatFunction& f : SatFunctions())
    if (f.admin) names.push_back(f.name);
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
  return out;
}

std::string ParamNames(const SatFunction& f) {
  std::string out;
  for (const SatParam& p : f.params) out += (out.empty() ? "" : " ") + std::string(p.name);
  return out;
}
