/*
 * TAVSAT: driver library of a SAT-CF-e fiscal device.
 *
 * Every function returns a pointer to a library-owned buffer holding the
 * device's reply text, or an error text beginning with "SAT Erro[". Each
 * calling thread has its own buffer: the text stays valid and unchanged until
 * the same thread's next call of any function of this library, and is freed
 * when the thread ends; copy it to keep it longer, and never free it.
 *
 * Any thread may call. Calls of one process run one at a time, each whole; a
 * call that waits more than 3000 ms for another thread's call to end gets the
 * text "SAT Erro[-01002]...", as a call of another process would.
 */
#ifndef TAVSAT_H
#define TAVSAT_H

#if defined(_WIN32)
#  if defined(TAVSAT_BUILDING)
#    define TAVSAT_API __declspec(dllexport)
#  else
#    define TAVSAT_API __declspec(dllimport)
#  endif
#else
#  define TAVSAT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

TAVSAT_API char* AtivarSAT(int numeroSessao, int subComando, const char* codigoDeAtivacao, const char* CNPJ,
                           int cUF);
TAVSAT_API char* ComunicarCertificadoICPBRASIL(int numeroSessao, const char* codigoDeAtivacao,
                                               const char* certificado);
TAVSAT_API char* EnviarDadosVenda(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda);
TAVSAT_API char* CancelarUltimaVenda(int numeroSessao, const char* codigoDeAtivacao, const char* chave,
                                     const char* dadosCancelamento);
TAVSAT_API char* ConsultarSAT(int numeroSessao);
TAVSAT_API char* TesteFimAFim(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda);
TAVSAT_API char* ConsultarStatusOperacional(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* ConsultarNumeroSessao(int numeroSessao, const char* codigoDeAtivacao, int cNumeroDeSessao);
TAVSAT_API char* ConfigurarInterfaceDeRede(int numeroSessao, const char* codigoDeAtivacao,
                                           const char* dadosConfiguracao);
TAVSAT_API char* AssociarAssinatura(int numeroSessao, const char* codigoDeAtivacao, const char* CNPJvalue,
                                    const char* assinaturaCNPJs);
TAVSAT_API char* AtualizarSoftwareSAT(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* ExtrairLogs(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* BloquearSAT(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* DesbloquearSAT(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* TrocarCodigoDeAtivacao(int numeroSessao, const char* codigoDeAtivacao, int opcao,
                                        const char* novoCodigo, const char* confNovoCodigo);
TAVSAT_API char* ConsultarUltimaSessaoFiscal(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* VersaoDllTavSAT(void);

#ifdef __cplusplus
}
#endif

#endif /* TAVSAT_H */
