#include "common/sat_functions.h"

#include "tavsat.h"
#include "tavsat_shared.h"

namespace {

constexpr SatParamKind S = SatParamKind::kSession, I = SatParamKind::kInteger, T = SatParamKind::kText,
                       C = SatParamKind::kCode;

using Call = char* (*)(const SatArgs&);

struct Row {
  const char* name;
  std::vector<SatParam> params;
  bool admin;
  Call call;
};

std::vector<Row> Rows() {
  return {
      {"AtivarSAT", {{"numeroSessao", S}, {"subComando", I}, {"codigoDeAtivacao", C}, {"CNPJ", T}, {"cUF", I}}, true,
       [](const SatArgs& a) { return AtivarSAT(a.ints[0], a.ints[1], a.texts[0].c_str(), a.texts[1].c_str(), a.ints[2]); }},
      {"ComunicarCertificadoICPBRASIL", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"certificado", T}}, false,
       [](const SatArgs& a) { return ComunicarCertificadoICPBRASIL(a.ints[0], a.texts[0].c_str(), a.texts[1].c_str()); }},
      {"EnviarDadosVenda", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"dadosVenda", T}}, false,
       [](const SatArgs& a) { return EnviarDadosVenda(a.ints[0], a.texts[0].c_str(), a.texts[1].c_str()); }},
      {"CancelarUltimaVenda", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"chave", T}, {"dadosCancelamento", T}},
       false,
       [](const SatArgs& a) {
         return CancelarUltimaVenda(a.ints[0], a.texts[0].c_str(), a.texts[1].c_str(), a.texts[2].c_str());
       }},
      {"ConsultarSAT", {{"numeroSessao", S}}, false, [](const SatArgs& a) { return ConsultarSAT(a.ints[0]); }},
      {"TesteFimAFim", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"dadosVenda", T}}, false,
       [](const SatArgs& a) { return TesteFimAFim(a.ints[0], a.texts[0].c_str(), a.texts[1].c_str()); }},
      {"ConsultarStatusOperacional", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false,
       [](const SatArgs& a) { return ConsultarStatusOperacional(a.ints[0], a.texts[0].c_str()); }},
      {"ConsultarNumeroSessao", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"cNumeroDeSessao", I}}, false,
       [](const SatArgs& a) { return ConsultarNumeroSessao(a.ints[0], a.texts[0].c_str(), a.ints[1]); }},
      {"ConfigurarInterfaceDeRede", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"dadosConfiguracao", T}}, true,
       [](const SatArgs& a) { return ConfigurarInterfaceDeRede(a.ints[0], a.texts[0].c_str(), a.texts[1].c_str()); }},
      {"AssociarAssinatura",
       {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"CNPJvalue", T}, {"assinaturaCNPJs", T}}, false,
       [](const SatArgs& a) {
         return AssociarAssinatura(a.ints[0], a.texts[0].c_str(), a.texts[1].c_str(), a.texts[2].c_str());
       }},
      {"AtualizarSoftwareSAT", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, true,
       [](const SatArgs& a) { return AtualizarSoftwareSAT(a.ints[0], a.texts[0].c_str()); }},
      {"ExtrairLogs", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false,
       [](const SatArgs& a) { return ExtrairLogs(a.ints[0], a.texts[0].c_str()); }},
      {"BloquearSAT", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, true,
       [](const SatArgs& a) { return BloquearSAT(a.ints[0], a.texts[0].c_str()); }},
      {"DesbloquearSAT", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false,
       [](const SatArgs& a) { return DesbloquearSAT(a.ints[0], a.texts[0].c_str()); }},
      {"TrocarCodigoDeAtivacao",
       {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"opcao", I}, {"novoCodigo", C}, {"confNovoCodigo", C}}, true,
       [](const SatArgs& a) {
         return TrocarCodigoDeAtivacao(a.ints[0], a.texts[0].c_str(), a.ints[1], a.texts[1].c_str(), a.texts[2].c_str());
       }},
      {"ConsultarUltimaSessaoFiscal", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false,
       [](const SatArgs& a) { return ConsultarUltimaSessaoFiscal(a.ints[0], a.texts[0].c_str()); }},
      {"VersaoDllTavSAT", {}, false, [](const SatArgs&) { return VersaoDllTavSAT(); }},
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
    f.call = r.call;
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

std::string ParamNames(const SatFunction& f) {
  std::string out;
  for (const SatParam& p : f.params) out += (out.empty() ? "" : " ") + std::string(p.name);
  return out;
}
