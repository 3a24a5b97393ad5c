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

/*
 * The calling convention. 64-bit Windows and Linux have one. 32-bit Windows
 * has two, with a DLL for each:
 *   stdcall/TAVSAT32.dll - the functions are __stdcall (the default here);
 *   cdecl/TAVSAT32.dll   - the functions are __cdecl: define TAVSAT_CDECL.
 * A program must call the DLL with the convention it was built with: the
 * other one corrupts the program's stack.
 */
#if defined(_WIN32) && !defined(_WIN64)
#  if defined(TAVSAT_CDECL)
#    define TAVSAT_CALL __cdecl
#  else
#    define TAVSAT_CALL __stdcall
#  endif
#else
#  define TAVSAT_CALL
#endif

/* The text that VersaoDllTavSAT returns. */
#define TAVSAT_VERSION_TEXT "TAVSAT DLL Ver. 02.00"

#ifdef __cplusplus
extern "C" {
#endif

TAVSAT_API char* TAVSAT_CALL AtivarSAT(int numeroSessao, int subComando, const char* codigoDeAtivacao, const char* CNPJ,
                           int cUF);
TAVSAT_API char* TAVSAT_CALL ComunicarCertificadoICPBRASIL(int numeroSessao, const char* codigoDeAtivacao,
                                               const char* certificado);
TAVSAT_API char* TAVSAT_CALL EnviarDadosVenda(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda);
TAVSAT_API char* TAVSAT_CALL CancelarUltimaVenda(int numeroSessao, const char* codigoDeAtivacao, const char* chave,
                                     const char* dadosCancelamento);
TAVSAT_API char* TAVSAT_CALL ConsultarSAT(int numeroSessao);
TAVSAT_API char* TAVSAT_CALL TesteFimAFim(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda);
TAVSAT_API char* TAVSAT_CALL ConsultarStatusOperacional(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* TAVSAT_CALL ConsultarNumeroSessao(int numeroSessao, const char* codigoDeAtivacao, int cNumeroDeSessao);
TAVSAT_API char* TAVSAT_CALL ConfigurarInterfaceDeRede(int numeroSessao, const char* codigoDeAtivacao,
                                           const char* dadosConfiguracao);
TAVSAT_API char* TAVSAT_CALL AssociarAssinatura(int numeroSessao, const char* codigoDeAtivacao, const char* CNPJvalue,
                                    const char* assinaturaCNPJs);
TAVSAT_API char* TAVSAT_CALL AtualizarSoftwareSAT(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* TAVSAT_CALL ExtrairLogs(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* TAVSAT_CALL BloquearSAT(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* TAVSAT_CALL DesbloquearSAT(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* TAVSAT_CALL TrocarCodigoDeAtivacao(int numeroSessao, const char* codigoDeAtivacao, int opcao,
                                        const char* novoCodigo, const char* confNovoCodigo);
TAVSAT_API char* TAVSAT_CALL ConsultarUltimaSessaoFiscal(int numeroSessao, const char* codigoDeAtivacao);
TAVSAT_API char* TAVSAT_CALL VersaoDllTavSAT(void);

#ifdef __cplusplus
}
#endif

#endif /* TAVSAT_H */
