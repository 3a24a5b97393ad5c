// tavsat-cli: the library's functions from the command line, and the tools
// of a shop that keeps its coupons and retires its device.
#pragma once

#include <cstdio>
#include <string>

#include "common/sat_reply.h"

inline constexpr int kExitStopped = 1;    // a step or a file did not pass
inline constexpr int kExitSatError = 2;   // a "SAT Erro[" text, or what could not be done
inline constexpr int kExitUsage = 64;

// Prints why, then the help, to standard error; kExitUsage.
int Usage(const std::string& why);
void FunctionsHelp(FILE* out);
// A session number for a call of the tool's own: drawn, 1 to 999999.
int DrawSession();

// argv[0] is the function's, the archive's or retire's first word.
int RunFunction(int argc, char** argv);
int RunArchive(int argc, char** argv);
int RunRetire(int argc, char** argv);

// Asks on the terminal (never from a pipe) and reads one line; false when
// there is no terminal to ask.
bool AskOnTerminal(const std::string& question, std::string* answer);
