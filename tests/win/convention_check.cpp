// A 32-bit program that calls each of the 17 functions of a TAVSAT32.dll 100
// times through pointers of this build's calling convention, and checks that
// its stack pointer is the same before and after every call: a DLL of the
// other convention moves it. Argument: the DLL. Exit 0 when it never moved;
// 1, naming the first function that moved it, when it did.
#include <windows.h>

#include <cstdio>

#include "win/function_types.h"

namespace {

HMODULE g_dll = nullptr;
unsigned g_before = 0, g_after = 0;

// The stack pointer just before and just after the call; the second reading
// also puts it back, so that a mismatch is measured, not carried on.
template <typename F, typename... A>
bool StackKept(const char* name, A... args) {
  auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_dll, name)));
  if (f == nullptr) return false;
  asm volatile("movl %%esp, %0" : "=m"(g_before));
  f(args...);
  asm volatile("movl %%esp, %0\n\tmovl %1, %%esp" : "=m"(g_after) : "m"(g_before));
  return g_before == g_after;
}

// The first function whose call moved the stack pointer, or nullptr.
const char* FirstThatMoves() {
  const Text c = "12345678";
  for (int i = 0; i < 100; ++i) {
    if (!StackKept<FnSITTI>("AtivarSAT", i, 1, c, "08723218000186", 35)) return "AtivarSAT";
    if (!StackKept<FnSTT>("ComunicarCertificadoICPBRASIL", i, c, "C")) return "ComunicarCertificadoICPBRASIL";
    if (!StackKept<FnSTT>("EnviarDadosVenda", i, c, "<CFe/>")) return "EnviarDadosVenda";
    if (!StackKept<FnSTTT>("CancelarUltimaVenda", i, c, "CFe0", "<CFeCanc/>")) return "CancelarUltimaVenda";
    if (!StackKept<FnS>("ConsultarSAT", i)) return "ConsultarSAT";
    if (!StackKept<FnSTT>("TesteFimAFim", i, c, "<CFe/>")) return "TesteFimAFim";
    if (!StackKept<FnST>("ConsultarStatusOperacional", i, c)) return "ConsultarStatusOperacional";
    if (!StackKept<FnSTI>("ConsultarNumeroSessao", i, c, 7)) return "ConsultarNumeroSessao";
    if (!StackKept<FnSTT>("ConfigurarInterfaceDeRede", i, c, "<config/>")) return "ConfigurarInterfaceDeRede";
    if (!StackKept<FnSTTT>("AssociarAssinatura", i, c, "1122", "SIG")) return "AssociarAssinatura";
    if (!StackKept<FnST>("AtualizarSoftwareSAT", i, c)) return "AtualizarSoftwareSAT";
    if (!StackKept<FnST>("ExtrairLogs", i, c)) return "ExtrairLogs";
    if (!StackKept<FnST>("BloquearSAT", i, c)) return "BloquearSAT";
    if (!StackKept<FnST>("DesbloquearSAT", i, c)) return "DesbloquearSAT";
    if (!StackKept<FnSTITT>("TrocarCodigoDeAtivacao", i, c, 1, c, c)) return "TrocarCodigoDeAtivacao";
    if (!StackKept<FnST>("ConsultarUltimaSessaoFiscal", i, c)) return "ConsultarUltimaSessaoFiscal";
    if (!StackKept<Fn0>("VersaoDllTavSAT")) return "VersaoDllTavSAT";
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: convention_check TAVSAT32.dll\n");
    return 64;
  }
  g_dll = LoadLibraryA(argv[1]);
  if (g_dll == nullptr) {
    std::printf("cannot load %s: %lu\n", argv[1], GetLastError());
    return 2;
  }
  const char* moved = FirstThatMoves();
  if (moved == nullptr) {
    std::printf("stack pointer kept by 1700 calls\n");
    return 0;
  }
  std::printf("%s moved the stack pointer by %d bytes\n", moved, static_cast<int>(g_after - g_before));
  return 1;
}
