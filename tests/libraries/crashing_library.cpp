// A library whose start code crashes the program that loads it.
#include <csignal>

#include "maker_forward.h"

namespace {
struct CrashOnLoad {
  CrashOnLoad() { std::raise(SIGSEGV); }
} crash;
}  // namespace

extern "C" MAKER_API char* MAKER_CALL ConsultarSAT(int) { return nullptr; }
