#include "hub/hub_functions.h"

#include <cstdlib>

#include "tavsat.h"

const std::vector<HubFunction>& HubFunctions() {
  static const std::vector<HubFunction> kFunctions = {
      {"AtivarSAT", "ativarsat", {{"tipo_certificado", true, false, 1, 2}, {"cnpj"}, {"codigo_uf", true, false, 11, 53}},
       true, true, 1800},
      {"ComunicarCertificadoICPBRASIL", "comunicarcertificadoicpbrasil", {{"certificado"}}, false, true, 300},
      {"EnviarDadosVenda", "enviardadosvenda", {{"dados_venda"}}, false, true, 30},
      {"CancelarUltimaVenda", "cancelarultimavenda", {{"chave_cfe"}, {"dados_cancelamento"}}, false, true, 30},
      {"ConsultarSAT", "consultarsat", {}, false, false, 10},
      {"TesteFimAFim", "testefimafim", {{"dados_venda"}}, false, true, 20},
      {"ConsultarStatusOperacional", "consultarstatusoperacional", {}, false, true, 10},
      {"ConsultarNumeroSessao", "consultarnumerosessao", {{"numero_sessao", true, false, 1, 999999}}, false, true, 20},
      {"ConfigurarInterfaceDeRede", "configurarinterfacederede", {{"configuracao"}}, true, true, 20},
      {"AssociarAssinatura", "associarassinatura", {{"sequencia_cnpj"}, {"assinatura_ac"}}, false, true, 1800},
      {"AtualizarSoftwareSAT", "atualizarsoftwaresat", {}, true, true, 1800},
      {"ExtrairLogs", "extrairlogs", {}, false, true, 30},
      {"BloquearSAT", "bloquearsat", {}, true, true, 300},
      {"DesbloquearSAT", "desbloquearsat", {}, false, true, 20},
      {"TrocarCodigoDeAtivacao", "trocarcodigodeativacao",
       {{"novo_codigo_ativacao"}, {"opcao", true, false, 1, 2}, {"codigo_emergencia", false, true}}, true, true, 30},
      {"ConsultarUltimaSessaoFiscal", "consultarultimasessaofiscal", {}, false, true, 20},
  };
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
  const std::string name = f.name;
  const char* c = code.c_str();
  auto t = [&](size_t i) { return v[i].c_str(); };
  auto n = [&](size_t i) { return std::atoi(v[i].c_str()); };
  if (name == "AtivarSAT") return AtivarSAT(session, n(0), c, t(1), n(2));
  if (name == "ComunicarCertificadoICPBRASIL") return ComunicarCertificadoICPBRASIL(session, c, t(0));
  if (name == "EnviarDadosVenda") return EnviarDadosVenda(session, c, t(0));
  if (name == "CancelarUltimaVenda") return CancelarUltimaVenda(session, c, t(0), t(1));
  if (name == "ConsultarSAT") return ConsultarSAT(session);
  if (name == "TesteFimAFim") return TesteFimAFim(session, c, t(0));
  if (name == "ConsultarStatusOperacional") return ConsultarStatusOperacional(session, c);
  if (name == "ConsultarNumeroSessao") return ConsultarNumeroSessao(session, c, n(0));
  if (name == "ConfigurarInterfaceDeRede") return ConfigurarInterfaceDeRede(session, c, t(0));
  if (name == "AssociarAssinatura") return AssociarAssinatura(session, c, t(0), t(1));
  if (name == "AtualizarSoftwareSAT") return AtualizarSoftwareSAT(session, c);
  if (name == "ExtrairLogs") return ExtrairLogs(session, c);
  if (name == "BloquearSAT") return BloquearSAT(session, c);
  if (name == "DesbloquearSAT") return DesbloquearSAT(session, c);
  if (name == "TrocarCodigoDeAtivacao") {
    // Option 2 proves itself with the emergency code instead of the activation code.
    const std::string& proof = n(1) == 2 ? v[2] : code;
    return TrocarCodigoDeAtivacao(session, proof.c_str(), n(1), t(0), t(0));
  }
  return ConsultarUltimaSessaoFiscal(session, c);
}
