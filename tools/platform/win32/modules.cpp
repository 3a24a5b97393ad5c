// A SAT library loaded at run time by its path.
#include <windows.h>

#include <cstdio>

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

namespace {

// The probe is this program again, with its own command line and this
// variable set: it loads the library and ends with one of these statuses.
constexpr char kProbeVariable[] = "TAVSAT_LIBRARY_PROBE";
constexpr DWORD kLoadedStatus = 0x7A5A0000, kRefusedStatus = 0x7A5A0001;  // no C runtime's nor system's
constexpr DWORD kLoadWaitMs = 10000;

HANDLE NullDevice() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                     0, nullptr);
}

}  // namespace

// A library's start code may end the process that loads it (a C runtime's
// abort, an exception the loader does not catch): it is loaded in a child first.
bool LoadEndsProcess(const std::string& path, std::string* why) {
  if (GetEnvironmentVariableA(kProbeVariable, nullptr, 0) != 0) {
    std::string error;
    ExitProcess(OpenModule(path, &error) != nullptr ? kLoadedStatus : kRefusedStatus);
  }
  const std::string self = ProgramFile();
  std::string commandLine = GetCommandLineA();
  HANDLE null = NullDevice();
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = start.hStdOutput = start.hStdError = null;
  PROCESS_INFORMATION child{};
  SetEnvironmentVariableA(kProbeVariable, "1");
  const BOOL started = CreateProcessA(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &start, &child);
  SetEnvironmentVariableA(kProbeVariable, nullptr);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) return false;
  DWORD status = kLoadedStatus;
  bool ended = false;
  if (WaitForSingleObject(child.hProcess, kLoadWaitMs) == WAIT_TIMEOUT) {
    TerminateProcess(child.hProcess, kRefusedStatus);
    *why = "it did not finish loading within " + std::to_string(kLoadWaitMs / 1000) + " s";
    ended = true;
  } else if (GetExitCodeProcess(child.hProcess, &status) && status != kLoadedStatus && status != kRefusedStatus) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    *why = std::string("it ended the program while loading (exit status ") + code + ")";
    ended = true;
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return ended;
}

std::string ProgramFile() {
  char path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

}  // namespace tplat
