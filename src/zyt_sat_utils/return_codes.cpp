// The return codes of the SAT interface and their descriptions, as the
// device's documentation words them, and the SEFAZ notice texts.
#include <cstdio>
#include <cstring>

#include "zyt_sat_utils/sat_tables.h"
#include "zyt_utils/trace_log.h"

namespace {
// The rows of tCodRetSAT that R builds all point at this one array. It has static storage, so the
// pointers hold for the whole run.
constexpr char kOrigin[] = "SAT->AC";
// The longest text, in bytes before the NUL, that SAT_GetRetCodeMsg hands back for a negative
// code. The three characters of the cut mark are part of this length.
constexpr std::size_t kShortText = 100;
// Holds the text made up for a code that has no row. There is one buffer for all callers, so a
// returned pointer shows the newest such text, not necessarily the one its caller asked for. The
// longest text has 19 characters before the number, 10 digits and 14 after it: 43 and a NUL, which
// fits in 64. Check this sum again when the wording changes.
char stResult[64];
}  // namespace

// Fills a RetCodeRow by position, so the order here must follow the struct: function, code,
// origin, message. The macro is undefined right after the table, which keeps so short a name from
// replacing an R anywhere further down.
#define R(fn, code, msg) {fn, code, kOrigin, msg}
// SAT_GetRetCodeMsg searches this from the top and stops at the first row whose function is null,
// so a new code must stand above the 99999 row to be found. The rows written out do not fill the
// 200 places; the rest are zeroed, with code 0 and null pointers. The size is repeated in the
// extern declaration in sat_tables.h and both must agree. Some messages hold accented letters, so
// their length in bytes can exceed their length in characters.
const RetCodeRow tCodRetSAT[200] = {
    R("AtivarSAT", 4000, "SAT Ativado Corretamente"),
    R("AtivarSAT", 4001, "Erro na criacao do certificado"),
    R("AtivarSAT", 4002, "SEFAZ não reconhece este SAT (CNPJ inválido)"),
    R("AtivarSAT", 4003, "SAT ja ativado ou pendente de Vinculacaoo do AC"),
    R("AtivarSAT", 4004, "SAT com uso cessado"),
    R("AtivarSAT", 4005, "Erro de comunicação com a SEFAZ"),
    R("AtivarSAT", 4006, "CSR  ICP-BRASIL criado com sucesso"),
    R("AtivarSAT", 4007, "Erro na criacao do CSR ICP-BRASIL"),
    R("AtivarSAT", 4097, "Número de sessão inválido"),
    R("AtivarSAT", 4098, "SAT em processamento. Tente novamente"),
    R("AtivarSAT", 4099, "Erro desconhecido na ativacao"),
    R("AtivarSAT", 4129, "Rejeição: Solicitações de emissão de certificados excedidas"),
    R("AtivarSAT", 4200, "Rejeição: Status do Equipamento SAT difere do esperado"),
    R("AtivarSAT", 4219, "Rejeicao: CNPJ nao corresponde ao informado no processo de declaracao de posse"),
    R("AtivarSAT", 4239, "Rejeicao: Versao do arquivo XML nao suportada"),
    R("AtivarSAT", 4241, "Rejeicao: Diferenca de transmissao e recebimento da mensagem superior a 5"),
    R("AtivarSAT", 4250, "Rejeicao: UF informada pelo SAT nao eh atendida pelo Web Service"),
    R("AtivarSAT", 4251, "Rejeicao: Certificado enviado não confere com o escolhido na declaracao de posse"),
    R("AtivarSAT", 4255, "Rejeicao: CSR enviado invalido"),
    R("ComunicarCertificadoICPBRASIL", 5000, "Certificado transmitido com Sucesso"),
    R("ComunicarCertificadoICPBRASIL", 5001, "Código de ativação inválido"),
    R("ComunicarCertificadoICPBRASIL", 5002, "Erro de comunicação com a SEFAZ"),
    R("ComunicarCertificadoICPBRASIL", 5003, "Certificado Inválido"),
    R("ComunicarCertificadoICPBRASIL", 5097, "Número de sessao inválido"),
    R("ComunicarCertificadoICPBRASIL", 5098, "SAT em processamento. Tente novamente"),
    R("ComunicarCertificadoICPBRASIL", 5099, "Erro desconhecido"),
    R("EnviarDadosVenda", 6000, "Emitido com sucesso + conteudo notas"),
    R("EnviarDadosVenda", 6001, "Codigo de ativacao invalido"),
    R("EnviarDadosVenda", 6002, "SAT ainda nao ativado"),
    R("EnviarDadosVenda", 6003, "SAT nao vinculado ao AC"),
    R("EnviarDadosVenda", 6004, "Vinculacao do AC nao confere"),
    R("EnviarDadosVenda", 6005, "Tamanho do CF-e-SAT superior a 1.500KB"),
    R("EnviarDadosVenda", 6006, "SAT bloqueado pelo contribuinte"),
    R("EnviarDadosVenda", 6007, "SAT bloqueado pela SEFAZ"),
    R("EnviarDadosVenda", 6008, "SAT bloqueado por falta de comunicacao"),
    R("EnviarDadosVenda", 6009, "SAT bloqueado, código de ativacao incorreto"),
    R("EnviarDadosVenda", 6010, "Erro de validacao do conteudo"),
    R("EnviarDadosVenda", 6011, "SAT bloqueado por vencimento do certificado digital."),
    R("EnviarDadosVenda", 6097, "Número de sessao invalido"),
    R("EnviarDadosVenda", 6098, "SAT em processamento. Tente novamente"),
    R("EnviarDadosVenda", 6099, "Erro desconhecido"),
    R("CancelaUltimaVenda", 7000, "Cupom cancelado com sucesso + conteúdo CFe-SAT cancelado"),
    R("CancelaUltimaVenda", 7001, "Codigo ativacao invalido"),
    R("CancelaUltimaVenda", 7002, "Cupom invalido"),
    R("CancelaUltimaVenda", 7004, "Vinculacao do AC nao confere"),
    R("CancelaUltimaVenda", 7006, "SAT bloqueado pelo contribuinte"),
    R("CancelaUltimaVenda", 7007, "SAT bloqueado pela SEFAZ"),
    R("CancelaUltimaVenda", 7008, "SAT bloqueado por falta de comunicacao"),
    R("CancelaUltimaVenda", 7009, "SAT bloqueado, codigo de ativacao incorreto"),
    R("CancelaUltimaVenda", 7010, "Erro de validação do conteúdo"),
    R("CancelaUltimaVenda", 7011, "SAT bloqueado por vencimento do certificado digital"),
    R("CancelaUltimaVenda", 7097, "numero de sessao invalido"),
    R("CancelaUltimaVenda", 7098, "SAT em processamento. Tente novamente"),
    R("CancelaUltimaVenda", 7099, "Erro desconhecido"),
    R("ConsultarSAT", 8000, "SAT em operacao"),
    R("ConsultarSAT", 8097, "numero de sessao invalido"),
    R("ConsultarSAT", 8098, "SAT em processamento. Tente novamente"),
    R("ConsultarSAT", 8099, "Erro desconhecido"),
    R("TesteFimAFim", 9000, "Emitido com sucesso"),
    R("TesteFimAFim", 9001, "código ativação inválido"),
    R("TesteFimAFim", 9002, "SAT ainda não ativado"),
    R("TesteFimAFim", 9097, "numero de sessao invalido"),
    R("TesteFimAFim", 9098, "SAT em processamento. Tente novamente"),
    R("TesteFimAFim", 9099, "Erro desconhecido"),
    R("ConsultarStatusOperacional", 10000, "Resposta com Sucesso"),
    R("ConsultarStatusOperacional", 10001, "Codigo de Ativacao Invalido"),
    R("ConsultarStatusOperacional", 10097, "numero de sessao invalido"),
    R("ConsultarStatusOperacional", 10098, "SAT em processamento. Tente novamente"),
    R("ConsultarStatusOperacional", 10099, "Erro desconhecido"),
    R("ConsultarNumeroSessao", 11000, "etorno da sessao processada ***cod especifico"),
    R("ConsultarNumeroSessao", 11001, "Codigo ativacao invalido"),
    R("ConsultarNumeroSessao", 11002, "SAT ainda nao ativado"),
    R("ConsultarNumeroSessao", 11003, "Sessao não existe"),
    R("ConsultarNumeroSessao", 11097, "numero de sessao invalido"),
    R("ConsultarNumeroSessao", 11098, "SAT em processamento. Tente novamente"),
    R("ConsultarNumeroSessao", 11099, "Erro desconhecido"),
    R("ConfigurarInterfaceDeRede", 12000, "Rede Configurada com Sucesso"),
    R("ConfigurarInterfaceDeRede", 12001, "Codigo ativacao invalido"),
    R("ConfigurarInterfaceDeRede", 12002, "Dados fora do padrao a ser informado"),
    R("ConfigurarInterfaceDeRede", 12097, "numero de sessao invalido"),
    R("ConfigurarInterfaceDeRede", 12098, "SAT em processamento. Tente novamente"),
    R("ConfigurarInterfaceDeRede", 12099, "Erro desconhecido"),
    R("AssociarAssinatura", 13000, "Assinatura do AC Registrada"),
    R("AssociarAssinatura", 13001, "Codigo ativacao invalido"),
    R("AssociarAssinatura", 13002, "Erro de comunicacao  com a SEFAZ"),
    R("AssociarAssinatura", 13003, "Assinatura fora do padrao especificado"),
    R("AssociarAssinatura", 13004, "Erro de validacao do conteudo"),
    R("AssociarAssinatura", 13005, "Assinatura nao reconhecida pela SEFAZ"),
    R("AssociarAssinatura", 13007, "CNPJ do contribuinte difere daquele constante da parametrizacao de uso"),
    R("AssociarAssinatura", 13097, "numero de sessao invalido"),
    R("AssociarAssinatura", 13098, "SAT em processamento. Tente novamente"),
    R("AssociarAssinatura", 13099, "Erro desconhecido"),
    R("AtualizarSoftwareSAT", 14000, "Software Atualizado com Sucesso"),
    R("AtualizarSoftwareSAT", 14001, "Codigo ativacao invalido"),
    R("AtualizarSoftwareSAT", 14002, "Atualizacao em Andamento"),
    R("AtualizarSoftwareSAT", 14003, "Erro na atualizacao"),
    R("AtualizarSoftwareSAT", 14004, "Arquivo de atualizacao inválido"),
    R("AtualizarSoftwareSAT", 14098, "SAT em processamento. Tente novamente"),
    R("AtualizarSoftwareSAT", 14099, "Erro desconhecido"),
    R("ExtrairLogs", 15000, "Transferencia completa"),
    R("ExtrairLogs", 15001, "Codigo ativacao invalido"),
    R("ExtrairLogs", 15002, "Transferencia em andamento"),
    R("ExtrairLogs", 15097, "numero de sessao invalido"),
    R("ExtrairLogs", 15098, "SAT em processamento. Tente novamente"),
    R("ExtrairLogs", 15099, "Erro desconhecido"),
    R("BloquearSAT", 16000, "Equipamento SAT bloqueado com sucesso"),
    R("BloquearSAT", 16001, "Codigo ativacao invalido"),
    R("BloquearSAT", 16002, "Equipamento SAT ja esta bloqueado"),
    R("BloquearSAT", 16003, "Erro de comunicacao  com a SEFAZ"),
    R("BloquearSAT", 16004, "Nao existe parametrizacao de bloqueio disponível. Verifique configuracoes na SEFAZ"),
    R("BloquearSAT", 16097, "numero de sessao invalido"),
    R("BloquearSAT", 16098, "SAT em processamento. Tente novamente"),
    R("BloquearSAT", 16099, "Erro desconhecido"),
    R("DesbloquearSAT", 17000, "Equipamento SAT desbloqueado com sucesso"),
    R("DesbloquearSAT", 17001, "Codigo ativacao invalido"),
    R("DesbloquearSAT", 17002, "SAT bloqueado pelo contribuinte. Verifique configuracies na SEFAZ "),
    R("DesbloquearSAT", 17003, "SAT bloqueado pela SEFAZ"),
    R("DesbloquearSAT", 17004, "Erro de comunicacao com a SEFAZ"),
    R("DesbloquearSAT", 17005, "SAT ja desbloqueado"),
    R("DesbloquearSAT", 17006, "SAT com bloqueio autonomo"),
    R("DesbloquearSAT", 17007, "SAT bloqueado para desativacao"),
    R("DesbloquearSAT", 17097, "numero de sessao invalido"),
    R("DesbloquearSAT", 17098, "SAT em processamento. Tente novamente"),
    R("DesbloquearSAT", 17099, "Erro desconhecido"),
    R("TrocarCodigoDeAtivacao", 18000, "Ccdigo de ativacao alterado com sucesso"),
    R("TrocarCodigoDeAtivacao", 18001, "Codigo ativacao invalido"),
    R("TrocarCodigoDeAtivacao", 18002, "Código de ativacao de emergencia Incorreto"),
    R("TrocarCodigoDeAtivacao", 18097, "numero de sessao invalido"),
    R("TrocarCodigoDeAtivacao", 18098, "SAT em processamento. Tente novamente"),
    R("TrocarCodigoDeAtivacao", 18099, "Erro desconhecido"),
    R("ConsultarUltimaSessaoFiscal", 19000, "Retorno da sessão processada ***codigo especifico"),
    R("ConsultarUltimaSessaoFiscal", 19001, "Codigo ativacao invalido"),
    R("ConsultarUltimaSessaoFiscal", 19002, "SAT ainda nao ativado"),
    R("ConsultarUltimaSessaoFiscal", 19003, "Nao existe sessao fiscal"),
    R("ConsultarUltimaSessaoFiscal", 19097, "numero de sessao invalido"),
    R("ConsultarUltimaSessaoFiscal", 19098, "SAT em processamento. Tente novamente"),
    R("ConsultarUltimaSessaoFiscal", 19099, "Erro desconhecido"),
    R("ConsultarUltimaSessaoFiscal", 19100, "Nao Existe esse erro"),
    {nullptr, 99999, nullptr, nullptr},
};
#undef R

// Ends like tCodRetSAT in a row without text, here 9999, so a walk must stop at the null text or
// the size and must not print that row. All seven places are taken: a further notice needs a
// larger size here and in the extern declaration. Codes 4 and 5 share one text, so a text does not
// lead back to a single code.
const SefazMessageRow tMensagemSEFAZ[7] = {
    {1, "Emu:Existem atualizacoes pendentes para o SAT"},
    {2, "Emu:O SAT precisa ser atualizado em 5 dias"},
    {3, "Emu:O SAT precisa ser atualizado em 24 horas"},
    {4, "Emu:Acionar suporte tecnico para verificação dos logs operacionais"},
    {5, "Emu:Acionar suporte tecnico para verificação dos logs operacionais"},
    {999, "Emu:A SEFAZ informa que a rede SAT sofrera manutencao no dia 19/03/2020 das 22:00 às 23:00."},
    {9999, nullptr},
};

// The result points to one of three places: a constant string, the caller's own text, or stResult.
// None is allocated here, so the caller must not free the result on this function's account, and
// should copy it if it has to outlive a later call. The order of the tests matters: negative codes
// leave before the table is searched, and only codes without a row reach the made-up text.
const char* SAT_GetRetCodeMsg(std::int32_t code, char* text) {
  // Gives an empty string rather than null, so the caller can print it. Without this line the
  // code, which has no row, would come back as "Desconhecido".
  if (code == 55555) return "";
  // A negative code is not looked up; the caller's text stands as its description. The -1101 of
  // SAT_APP_RspParcer is such a code.
  if (code < 0) {
    // Cuts in the caller's own buffer, which must therefore be writable. The four bytes, the NUL
    // among them, go to indexes 97 to 100: a text of 150 keeps its first 97 characters and ends in
    // "..>", 100 in all. A text of exactly 100 is left alone. A longer one already reaches past
    // index 100, so the write stays within it.
    if (text != nullptr && std::strlen(text) > kShortText) std::memcpy(text + kShortText - 3, "..>", 4);
    // Null when the caller passed null, so with a negative code the result needs a test before it
    // is printed.
    return text;
  }
  // The end row carries 99999 but no message: 99999 is an unknown code.
  for (const RetCodeRow& row : tCodRetSAT) {
    // Has to come before the comparison. Otherwise 99999 would match the end row, and 0 would
    // match the first zeroed row behind it, and both would return a null message.
    if (row.function == nullptr) break;
    // The code alone decides; the function's name plays no part. Codes must therefore stay unique
    // across functions, since the first match wins.
    if (row.code == code) return row.message;
  }
  // Code 0 is worded as one to ignore, any other as unknown. Both formats take the same single
  // number, padded to five digits: 123 gives "SAT Codigo Retorno[00123] Desconhecido". A longer
  // number is printed in full.
  std::snprintf(stResult, sizeof stResult,
                code == 0 ? "SAT Codigo Retorno[%05d] Ignorar....." : "SAT Codigo Retorno[%05d] Desconhecido", code);
  return stResult;
}

// Releases nothing: the parameter has no name and is not read, so null and any other pointer are
// treated alike. Each call leaves a warning in the trace and returns -1, so that value says
// nothing about the pointer. Memory the caller allocated remains the caller's to free.
std::int32_t SAT_Free_AllocedMsg(void*) {
  TRACE(pLogZytSatUtils, kWrn, kSiteFull, "--- rc[%04d]\n", -1);
  return -1;
}
