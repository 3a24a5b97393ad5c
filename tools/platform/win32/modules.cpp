// A SAT library loaded at run time by its path.
#include <windows.h>

#include "tools/platform/platform_tools.h"

namespace tplat {

void* ModuleSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void* OpenModule(const std::string& path, std::string* error) {
  // No dialog box for a missing dependency: the reason comes back as text.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // A library's own dependencies are looked for in its folder first.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const long code = plat::LastError();
  SetErrorMode(previous);
  if (module == nullptr) *error = plat::ErrorText(code) + " (error " + std::to_string(code) + ")";
  return module;
}

void CloseModule(void* module) {
  if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

// The loader itself catches what a library's start code raises, and
// LoadLibrary fails with it.
bool LoadEndsProcess(const std::string&, std::string*) { return false; }

std::string ProgramFile() {
  char path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

}  // namespace tplat
