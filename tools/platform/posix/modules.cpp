/*
 * Loads shared libraries through dlopen and finds this program's own file. LoadEndsProcess tries a
 * library in a forked child, so that start code which crashes, exits or hangs takes only the child
 * down; OpenModule then loads it in this process.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tools/platform/platform_tools.h"

namespace tplat {

void* OpenModuleBeside(const void* anchor, const char* fileName, std::string* error) {
  Dl_info info{};
  if (dladdr(anchor, &info) != 0 && info.dli_fname != nullptr) {
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // The anchor's file name gives way to fileName: "/opt/a/libx.so" with "liby.so" becomes
    // "/opt/a/liby.so". Without a slash the bare name is left, which dlopen looks up on its search
    // path.
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + fileName;
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  }
  if (void* module = dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) return module;
  const char* why = dlerror();
  *error = why != nullptr ? why : fileName;
  return nullptr;
}

void* ModuleSymbol(void* module, const char* name) { return dlsym(module, name); }

void* OpenModule(const std::string& path, std::string* error) {
  // RTLD_NOW resolves the functions at load, so a missing one fails here and not at its first
  // call.
  if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  const char* why = dlerror();
  *error = why != nullptr ? why : path;
  return nullptr;
}

void CloseModule(void* module) {
  if (module != nullptr) dlclose(module);
}

namespace {

constexpr int kLoadedStatus = 0, kRefusedStatus = 3;  // the child's exit status: dlopen's answer
constexpr int kLoadWaitMs = 10000;

}  // namespace

bool LoadEndsProcess(const std::string& path, std::string* why) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // What the library's start code prints is not the tool's output.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    // _exit skips the exit handlers and the stdio buffers copied from the parent, whose pending
    // output would otherwise be written twice.
    _exit(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr ? kLoadedStatus : kRefusedStatus);
  }
  int status = 0;
  // Polls every 10 ms, so a hang is given up after 1000 rounds, 10 s; the second waitpid reaps the
  // killed child.
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
    if (waited >= kLoadWaitMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      *why = "it did not finish loading within " + std::to_string(kLoadWaitMs / 1000) + " s";
      return true;
    }
    usleep(10000);
  }
  if (WIFSIGNALED(status)) {
    *why = "it crashed while loading (signal " + std::to_string(WTERMSIG(status)) + ", " +
           strsignal(WTERMSIG(status)) + ")";
    return true;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A library that dlopen refuses gives false too, since the process outlived the attempt.
  if (code == kLoadedStatus || code == kRefusedStatus) return false;
  *why = "it ended the program while loading (exit status " + std::to_string(code) + ")";
  return true;
}

std::string ProgramFile() {
  char path[4096];
  // readlink adds no terminating zero, so the length comes from n.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace tplat
