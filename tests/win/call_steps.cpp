// A till program that keeps the DLL loaded across calls while its test
// changes the machine between them: for each file "step<i>" that appears in
// the working folder (its text a session number, or "stop"), one
// ConsultarSAT, its reply printed as a line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "win/function_types.h"

namespace {

// The text of the step's file, once it is there; empty after 60 s without it.
std::string AwaitStep(int i) {
  const std::string name = "step" + std::to_string(i);
  for (int waited = 0; waited < 6000; ++waited, Sleep(10)) {
    std::ifstream in(name);
    std::string text;
    if (in && std::getline(in, text) && !text.empty()) return text;
  }
  return "";
}

}  // namespace

int main() {
  HMODULE dll = LoadLibraryA(TAVSAT_DLL);
  auto consultar = dll ? reinterpret_cast<FnS>(reinterpret_cast<void*>(GetProcAddress(dll, "ConsultarSAT")))
                       : nullptr;
  if (consultar == nullptr) {
    std::printf("cannot load %s\n", TAVSAT_DLL);
    return 1;
  }
  for (int i = 1;; ++i) {
    const std::string step = AwaitStep(i);
    if (step.empty() || step == "stop") return step.empty() ? 1 : 0;
    const char* reply = consultar(std::atoi(step.c_str()));
    std::printf("%s\n", reply ? reply : "<null>");
    std::fflush(stdout);
  }
}
