// The federative units with their IBGE codes (the cUF of the SAT interface),
// and the lookups between code, state name, UF and region.
#include <cstring>

#include "zyt_sat_utils/sat_tables.h"
#include "zyt_utils/trace_log.h"

// Twenty-seven units and the end row fill all 28 places. The tens digit of a code goes with its
// region: 1 NORTE, 2 NORDESTE, 3 SUDESTE, 4 SUL, 5 CENTROESTE. Both searches stop at the null
// name, so new rows go above it.
const UfRow tTabelaUfIbge[28] = {
    {11, "RONDONIA", "RO", "NORTE"},
    {12, "ACRE", "AC", "NORTE"},
    {13, "AMAZONAS", "AM", "NORTE"},
    {14, "RORAIMA", "RR", "NORTE"},
    {15, "PARA", "PA", "NORTE"},
    {16, "AMAPA", "AP", "NORTE"},
    {17, "TOCANTINS", "TO", "NORTE"},
    {21, "MARANHAO", "MA", "NORDESTE"},
    {22, "PIAUI", "PI", "NORDESTE"},
    {23, "CEARA", "CE", "NORDESTE"},
    {24, "RIO GRANDE DO NORTE", "RN", "NORDESTE"},
    {25, "PARAIBA", "PB", "NORDESTE"},
    {26, "PERNAMBUCO", "PE", "NORDESTE"},
    {27, "ALAGOAS", "AL", "NORDESTE"},
    {28, "SERGIPE", "SE", "NORDESTE"},
    {29, "BAHIA", "BA", "NORDESTE"},
    {31, "MINAS GERAIS", "MG", "SUDESTE"},
    {32, "ESPIRITO SANTO", "ES", "SUDESTE"},
    {33, "RIO DE JANEIRO", "RJ", "SUDESTE"},
    {35, "SAO PAULO", "SP", "SUDESTE"},
    {41, "PARANA", "PR", "SUL"},
    {42, "SANTA CATARINA", "SC", "SUL"},
    {43, "RIO GRANDE DO SUL", "RS", "SUL"},
    {50, "MATO GROSSO DO SUL", "MS", "CENTROESTE"},
    {51, "MATO GROSSO", "MT", "CENTROESTE"},
    {52, "GOIAS", "GO", "CENTROESTE"},
    {53, "DISTRITO FEDERAL", "DF", "CENTROESTE"},
    {99, nullptr, nullptr, nullptr},
};

namespace {

// The row of a code, short of the end row; traces a miss for the caller.
const UfRow* RowOf(std::int32_t code, const char* caller) {
  for (const UfRow& row : tTabelaUfIbge) {
    // Tested before the code, so that 99 counts as a miss instead of returning a row of null
    // pointers.
    if (row.name == nullptr) break;
    if (row.code == code) return &row;
  }
  TRACE_AS(caller, pLogZytSatUtils, kErr, kSiteFull, "--- rc[%04d]ER:iUfCode[%02d]NOT_FOUND!!!\n", -1, code);
  return nullptr;
}

}  // namespace

// The name must match byte for byte: "SAO PAULO" gives 35, while "Sao Paulo" or an accented
// spelling gives -1, as null does.
std::int32_t SAT_Get_IBGH_UF_Code(const char* stateName) {
  if (stateName == nullptr) {
    TRACE(pLogZytSatUtils, kErr, kSiteFull, "--- rc[%04d]ER:pStateName=NULL\n", -1);
    return -1;
  }
  for (const UfRow& row : tTabelaUfIbge) {
    if (row.name == nullptr) break;
    if (std::strcmp(row.name, stateName) == 0) return row.code;
  }
  TRACE(pLogZytSatUtils, kErr, kSiteFull, "--- rc[%04d]ER:pStateName[%s]NOT_FOUND!!!\n", -1, stateName);
  return -1;
}

const char* SAT_Get_IBGE_UF_Name(std::int32_t code) {
  // __func__ is this function's own name, so a miss traced inside RowOf is logged under the lookup
  // that was called.
  const UfRow* row = RowOf(code, __func__);
  return row ? row->uf : nullptr;
}

const char* SAT_Get_IBGE_EstateName(std::int32_t code) {
  const UfRow* row = RowOf(code, __func__);
  return row ? row->name : nullptr;
}

const char* SAT_Get_IBGE_RegionName(std::int32_t code) {
  const UfRow* row = RowOf(code, __func__);
  // An unknown code gives null, so the result needs a test before it is used as a string.
  return row ? row->region : nullptr;
}
