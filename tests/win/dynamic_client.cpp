// A Windows point-of-sale program as many are written: it loads the DLL of
// its build (TAVSAT64.dll, or TAVSAT32.dll in the convention it was built
// with) at run time, resolves the 17 functions by name and calls each of the
// 16 SAT functions once, printing "name|reply" per line. Argument: a sale
// document; or --null-texts: each function with NULL for its texts, as a
// careless caller passes them, then a sound ConsultarSAT.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "win/function_types.h"

namespace {

HMODULE g_dll = nullptr;
// Counts failed lookups instead of stopping at the first, so one run names every missing export
// before main gives up.
int g_missing = 0;

template <typename F>
F Resolve(const char* name) {
  auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_dll, name)));
  if (f == nullptr) {
    std::printf("%s|<not exported>\n", name);
    ++g_missing;
  }
  return f;
}

// A null reply gets a text of its own, because printf's %s must not be given a null pointer.
void Show(const char* name, const char* reply) { std::printf("%s|%s\n", name, reply ? reply : "<null>"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dynamic_client SALE.xml | --null-texts\n");
    return 64;
  }
  const bool nullTexts = std::string(argv[1]) == "--null-texts";
  // Binary mode hands the sale to the DLL with its line ends as they are on disk. With
  // --null-texts there is normally no file of that name, so sale stays empty, and that branch
  // never reads it.
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string sale = ss.str();
  g_dll = LoadLibraryA(TAVSAT_DLL);
  if (g_dll == nullptr) {
    std::printf("LoadLibraryA failed: %lu\n", GetLastError());
    return 1;
  }
  const Text code = "12345678";
  auto ativar = Resolve<FnSITTI>("AtivarSAT");
  auto associar = Resolve<FnSTTT>("AssociarAssinatura");
  auto certificado = Resolve<FnSTT>("ComunicarCertificadoICPBRASIL");
  auto venda = Resolve<FnSTT>("EnviarDadosVenda");
  auto consultar = Resolve<FnS>("ConsultarSAT");
  auto teste = Resolve<FnSTT>("TesteFimAFim");
  auto status = Resolve<FnST>("ConsultarStatusOperacional");
  auto sessao = Resolve<FnSTI>("ConsultarNumeroSessao");
  auto rede = Resolve<FnSTT>("ConfigurarInterfaceDeRede");
  auto atualizar = Resolve<FnST>("AtualizarSoftwareSAT");
  auto logs = Resolve<FnST>("ExtrairLogs");
  auto bloquear = Resolve<FnST>("BloquearSAT");
  auto desbloquear = Resolve<FnST>("DesbloquearSAT");
  auto trocar = Resolve<FnSTITT>("TrocarCodigoDeAtivacao");
  auto cancelar = Resolve<FnSTTT>("CancelarUltimaVenda");
  auto ultima = Resolve<FnST>("ConsultarUltimaSessaoFiscal");
  auto versao = Resolve<Fn0>("VersaoDllTavSAT");
  // No pointer is called before this check, so the calls below need no null tests of their own.
  if (g_missing > 0) return 1;
  if (nullTexts) {
    // Incremented before each call: the first AtivarSAT gets 400001 and the closing ConsultarSAT,
    // the 17th call, gets 400017, which the Wine test looks for.
    int s = 400000;
    // AtivarSAT is called twice with one text missing each time, so each null is met beside a text
    // that is present.
    Show("AtivarSAT", ativar(++s, 1, nullptr, "x1", 35));
    Show("AtivarSAT", ativar(++s, 1, code, nullptr, 35));
    Show("AssociarAssinatura", associar(++s, nullptr, nullptr, nullptr));
    Show("ComunicarCertificadoICPBRASIL", certificado(++s, nullptr, nullptr));
    Show("EnviarDadosVenda", venda(++s, nullptr, nullptr));
    Show("TesteFimAFim", teste(++s, nullptr, nullptr));
    Show("ConsultarStatusOperacional", status(++s, nullptr));
    Show("ConsultarNumeroSessao", sessao(++s, nullptr, 1));
    Show("ConfigurarInterfaceDeRede", rede(++s, nullptr, nullptr));
    Show("AtualizarSoftwareSAT", atualizar(++s, nullptr));
    Show("ExtrairLogs", logs(++s, nullptr));
    Show("BloquearSAT", bloquear(++s, nullptr));
    Show("DesbloquearSAT", desbloquear(++s, nullptr));
    Show("TrocarCodigoDeAtivacao", trocar(++s, nullptr, 1, nullptr, nullptr));
    Show("CancelarUltimaVenda", cancelar(++s, nullptr, nullptr, nullptr));
    Show("ConsultarUltimaSessaoFiscal", ultima(++s, nullptr));
    // This call takes no text, so its reply shows whether the DLL still works after the null ones.
    Show("ConsultarSAT", consultar(++s));
    FreeLibrary(g_dll);
    return 0;
  }

  Show("VersaoDllTavSAT", versao());
  // The calls run from session 101 (AtivarSAT) to 116 (ConsultarUltimaSessaoFiscal). Their order
  // matters: activation and signature come before the sale, which is session 104, and the Wine
  // test expects these numbers line by line.
  int s = 100;
  Show("AtivarSAT", ativar(++s, 1, code, "08723218000186", 35));
  Show("AssociarAssinatura", associar(++s, code, "1671611400017208723218000186",
                                      "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"));
  Show("ComunicarCertificadoICPBRASIL", certificado(++s, code, "C"));
  Show("EnviarDadosVenda", venda(++s, code, sale.c_str()));
  Show("ConsultarSAT", consultar(++s));
  Show("TesteFimAFim", teste(++s, code, sale.c_str()));
  Show("ConsultarStatusOperacional", status(++s, code));
  // Asks for a session that this run never used; the test expects 11003, not a stored reply.
  Show("ConsultarNumeroSessao", sessao(++s, code, 999999));
  Show("ConfigurarInterfaceDeRede", rede(++s, code, "<config><tipoLan>DHCP</tipoLan></config>"));
  Show("AtualizarSoftwareSAT", atualizar(++s, code));
  Show("ExtrairLogs", logs(++s, code));
  Show("BloquearSAT", bloquear(++s, code));
  Show("DesbloquearSAT", desbloquear(++s, code));
  // The code is replaced by itself, so the two calls after this one can go on using it.
  Show("TrocarCodigoDeAtivacao", trocar(++s, code, 1, code, code));
  // "CFe0" is not the key of the sale just made. The test expects a refusal, 07007, which leaves
  // session 104 as the last fiscal one for the next call to return.
  Show("CancelarUltimaVenda", cancelar(++s, code, "CFe0", "<CFeCanc/>"));
  Show("ConsultarUltimaSessaoFiscal", ultima(++s, code));
  // Comes after the last call, since the resolved pointers are no longer valid once the DLL is
  // unloaded.
  FreeLibrary(g_dll);
  return 0;
}
