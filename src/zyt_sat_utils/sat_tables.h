// The SAT interface's return codes with their descriptions, SEFAZ notices,
// the IBGE state codes, and the application-side field walks.
#pragma once

#include <cstdint>

struct RetCodeRow {
  const char* function;
  std::int32_t code;
  const char* origin;
  const char* message;
};
struct SefazMessageRow {
  std::int32_t code;
  const char* text;
};
struct UfRow {
  std::int32_t code;
  const char* name;
  const char* uf;
  const char* region;
};

extern const RetCodeRow tCodRetSAT[200];
extern const SefazMessageRow tMensagemSEFAZ[7];
extern const UfRow tTabelaUfIbge[28];

// The description of a return code; a negative code hands back text, cut to
// 100 characters ending in "..>".
const char* SAT_GetRetCodeMsg(std::int32_t code, char* text);
std::int32_t SAT_Free_AllocedMsg(void* text);

std::int32_t SAT_Get_IBGH_UF_Code(const char* stateName);
const char* SAT_Get_IBGE_UF_Name(std::int32_t code);
const char* SAT_Get_IBGE_EstateName(std::int32_t code);
const char* SAT_Get_IBGE_RegionName(std::int32_t code);

std::int32_t SAT_APP_CmdParcer(const char* text);
std::int32_t SAT_APP_RspParcer(const char* command, std::int32_t commandSession, std::int32_t* lastSaleSession,
                               std::int32_t* replySession, std::int32_t* returnCode, const char* reply);
std::uint32_t SAT_APP_GenRndNum(std::uint32_t n);
