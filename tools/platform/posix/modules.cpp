#include <dlfcn.h>

#include "tools/platform/platform_tools.h"

namespace tplat {

void* OpenModuleBeside(const void* anchor, const char* fileName, std::string* error) {
  Dl_info info{};
  if (dladdr(anchor, &info) != 0 && info.dli_fname != nullptr) {
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + fileName;
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  }
  if (void* module = dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) return module;
  const char* why = dlerror();
  *error = why != nullptr ? why : fileName;
  return nullptr;
}

void* ModuleSymbol(void* module, const char* name) { return dlsym(module, name); }

}  // namespace tplat
