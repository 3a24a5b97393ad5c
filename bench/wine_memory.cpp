// The resident size (working set) of a till process at the stages of its use
// of the DLL: before loading it, after loading it, after a ConsultarSAT (an
// emulator on COMsmall) and after a 4 MiB reply (ExtrairLogs, an emulator
// with --reply-size on COMbig). It writes the SAT.ini of the working folder.
//
//   wine_memory PATH-OF-DLL COMsmall COMbig
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "tavsat.h"

namespace {

using ConsultarFn = char*(TAVSAT_CALL*)(int);
using ExtrairFn = char*(TAVSAT_CALL*)(int, const char*);

// SAT.ini naming the emulator port; its time moves on, so the next call reloads it.
void UsePort(const char* com, int stamp) {
  std::FILE* f = std::fopen("SAT.ini", "w");
  std::fprintf(f, "[SAT_EMULATOR]\nSerialPortWindows=%s\nEnable=1\n[LOG]\nLogMode=1\n", com);
  std::fclose(f);
  HANDLE h = CreateFileA("SAT.ini", FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME t{static_cast<DWORD>(stamp) * 10000000u, 0x01D00000};
  SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
}

void Show(const char* stage) {
  PROCESS_MEMORY_COUNTERS m{};
  m.cb = sizeof m;
  GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m);
  std::printf("%-28s %8.1f MiB resident, %8.1f MiB committed\n", stage, m.WorkingSetSize / 1048576.0,
              m.PagefileUsage / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wine_memory PATH-OF-DLL COMsmall COMbig\n");
    return 64;
  }
  UsePort(argv[2], 1);
  Show("before loading the DLL");
  HMODULE dll = LoadLibraryA(argv[1]);
  if (dll == nullptr) return 1;
  Show("after loading it");
  auto consultar = reinterpret_cast<ConsultarFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ConsultarSAT")));
  auto extrair = reinterpret_cast<ExtrairFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ExtrairLogs")));
  consultar(123456);
  Show("after a ConsultarSAT");
  UsePort(argv[3], 2);
  extrair(1, "codigo");
  Show("after a 4 MiB reply");
  return 0;
}
