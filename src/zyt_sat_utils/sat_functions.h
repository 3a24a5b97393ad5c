// The sixteen functions of the SAT interface in the order of their return
// codes: each one's name, the first three digits of its codes ("060" for
// EnviarDadosVenda) and the reply time-out taken when SAT.ini's [SAT_TIMEOUT]
// names none. The library and the tools beside it read this one table.
#pragma once

#include <string_view>

struct SatFunctionRow {
  const char* name;
  const char* codePrefix;
  int defaultTimeoutS;
};

inline constexpr int kSatFunctionCount = 16;
inline constexpr SatFunctionRow kSatFunctionTable[kSatFunctionCount] = {
    {"AtivarSAT", "040", 1800},
    {"ComunicarCertificadoICPBRASIL", "050", 300},
    {"EnviarDadosVenda", "060", 30},
    {"CancelarUltimaVenda", "070", 30},
    {"ConsultarSAT", "080", 10},
    {"TesteFimAFim", "090", 20},
    {"ConsultarStatusOperacional", "100", 10},
    {"ConsultarNumeroSessao", "110", 20},
    {"ConfigurarInterfaceDeRede", "120", 20},
    {"AssociarAssinatura", "130", 1800},
    {"AtualizarSoftwareSAT", "140", 1800},
    {"ExtrairLogs", "150", 30},
    {"BloquearSAT", "160", 300},
    {"DesbloquearSAT", "170", 20},
    {"TrocarCodigoDeAtivacao", "180", 30},
    {"ConsultarUltimaSessaoFiscal", "190", 20},
};

// The row of a function by its name; nullptr for a name that is none of them.
constexpr const SatFunctionRow* SatFunctionNamed(std::string_view name) {
  for (const SatFunctionRow& row : kSatFunctionTable)
    if (name == row.name) return &row;
  return nullptr;
}
