/*
 * Joins the fields a till sends with the library's own function table, by name, into one list
 * built on first use. A function is found there by route or by name, then handed to CallLibrary
 * with its values in the order of params. CallLibrary sorts those values into the integers and
 * texts of a SatArgs, adding the session and the activation code itself.
 */
#include "hub/hub_functions.h"

#include <cstdlib>

#include "common/sat_library.h"

namespace {

struct Fields {
  const char* name;
  std::vector<HubParam> params;
};

// A till's fields stand for the library's parameters after the session and
// the activation code, in their order; TrocarCodigoDeAtivacao alone differs
// (see CallLibrary).
const Fields kFields[] = {
    {"AtivarSAT", {{"tipo_certificado", true, false, 1, 2}, {"cnpj"}, {"codigo_uf", true, false, 11, 53}}},
    {"ComunicarCertificadoICPBRASIL", {{"certificado"}}},
    {"EnviarDadosVenda", {{"dados_venda"}}},
    {"CancelarUltimaVenda", {{"chave_cfe"}, {"dados_cancelamento"}}},
    {"ConsultarSAT", {}},
    {"TesteFimAFim", {{"dados_venda"}}},
    {"ConsultarStatusOperacional", {}},
    {"ConsultarNumeroSessao", {{"numero_sessao", true, false, 1, 999999}}},
    {"ConfigurarInterfaceDeRede", {{"configuracao"}}},
    {"AssociarAssinatura", {{"sequencia_cnpj"}, {"assinatura_ac"}}},
    {"AtualizarSoftwareSAT", {}},
    {"ExtrairLogs", {}},
    {"BloquearSAT", {}},
    {"DesbloquearSAT", {}},
    {"TrocarCodigoDeAtivacao", {{"novo_codigo_ativacao"}, {"opcao", true, false, 1, 2}, {"codigo_emergencia", false, true}}},
    {"ConsultarUltimaSessaoFiscal", {}},
};

bool TakesCode(const SatFunction& f) {
  for (const SatParam& p : f.params)
    if (p.kind == SatParamKind::kCode) return true;
  return false;
}

std::vector<HubFunction> Build() {
  std::vector<HubFunction> out;
  for (const Fields& row : kFields) {
    // A row's name must be in the library's table: the pointer is used unchecked.
    const SatFunction* f = SatFunctionByName(row.name);
    out.push_back({f->name, f->route, row.params, f->admin, TakesCode(*f), f->defaultTimeoutS, f});
  }
  return out;
}

}  // namespace

const std::vector<HubFunction>& HubFunctions() {
  // Built once and not changed afterwards, so the pointers both lookups return stay good until the
  // program ends.
  static const std::vector<HubFunction> kFunctions = Build();
  return kFunctions;
}

const HubFunction* FunctionByRoute(std::string_view route) {
  for (const HubFunction& f : HubFunctions())
    if (route == f.route) return &f;
  return nullptr;
}

const HubFunction* FunctionByName(std::string_view name) {
  for (const HubFunction& f : HubFunctions())
    if (name == f.name) return &f;
  return nullptr;
}

std::string CallLibrary(const HubFunction& f, int session, const std::string& code,
                        const std::vector<std::string>& v) {
  SatArgs a;
  if (std::string_view(f.name) == "TrocarCodigoDeAtivacao") {
    // Option 2 proves itself with the emergency code instead of the activation code.
    const int option = std::atoi(v[1].c_str());
    // Values novo, 2, emerg give ints {session, 2} and texts {emerg, novo, novo}; with option 1
    // the first text is code. The new code is passed twice.
    a.ints = {session, option};
    a.texts = {option == 2 ? v[2] : code, v[0], v[0]};
    return CallSat(*f.sat, a).value_or(MissingText(*f.sat));
  }
  a.ints.push_back(session);
  // Moves on only for a parameter the till sends: AtivarSAT with 1, a cnpj and 35 gives ints
  // {session, 1, 35} and texts {code, cnpj}. v needs an entry for each field.
  std::size_t next = 0;
  for (const SatParam& p : f.sat->params) {
    if (p.kind == SatParamKind::kSession) continue;
    if (p.kind == SatParamKind::kCode) a.texts.push_back(code);
    else if (p.kind == SatParamKind::kInteger) a.ints.push_back(std::atoi(v[next++].c_str()));
    else a.texts.push_back(v[next++]);
  }
  return CallSat(*f.sat, a).value_or(MissingText(*f.sat));
}
