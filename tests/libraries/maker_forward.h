// How the test libraries export their functions and reach the library they
// forward to, on each system.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#define MAKER_API __declspec(dllexport)
#if defined(_WIN64)
#define MAKER_CALL
#define MAKER_TARGET_CALL
#else
#define MAKER_CALL __stdcall
#if defined(TAVSAT_CDECL)
#define MAKER_TARGET_CALL __cdecl
#else
#define MAKER_TARGET_CALL __stdcall
#endif
#endif
#else
#include <dlfcn.h>
#define MAKER_API __attribute__((visibility("default")))
#define MAKER_CALL
#define MAKER_TARGET_CALL
#endif

#include <cstdlib>

namespace maker {

// The function of that name in the library that TAVSAT_MAKER_TARGET names
// (its plain name: this project's libraries export no other).
inline void* Target(const char* name) {
  const char* path = std::getenv("TAVSAT_MAKER_TARGET");
  if (path == nullptr) return nullptr;
#if defined(_WIN32)
  static HMODULE lib = LoadLibraryA(path);
  return lib != nullptr ? reinterpret_cast<void*>(GetProcAddress(lib, name)) : nullptr;
#else
  static void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  return lib != nullptr ? dlsym(lib, name) : nullptr;
#endif
}

}  // namespace maker
