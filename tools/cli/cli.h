// tavsat-cli: the library's functions from the command line, and the tools
// of a shop that keeps its coupons and retires its device.
#pragma once

#include <cstdio>
#include <string>

#include "lib/kept/coupon_export.h"
#include "lib/core/options.h"
#include "lib/core/sat_library.h"
#include "lib/core/sat_reply.h"

inline constexpr int kExitStopped = 1;    // a step or a file did not pass
inline constexpr int kExitSatError = 2;   // a "SAT Erro[" text, or what could not be done

// The functions and their parameters, as the help lists them.
std::string FunctionsHelp();
// A session number for a call of the tool's own: drawn, 1 to 999999.
int DrawSession();

// argv[0] is the function's name; its arguments follow as they stand. The
// library chosen is loaded only for the call.
int RunFunction(int argc, char** argv, const LibraryChoice& choice);
// A library that cannot be used: the reason on standard error; kExitSatError.
int LibraryFailed(const std::string& why);
int RunArchiveExport(const std::string& dir, const std::string& from);
int RunArchiveCheck(const std::string& dir, const std::string& trustFile);

// What archive check asks of each coupon beyond its manifest: its key, its
// signature and, with the authorities of trustFile, its signer's chain,
// where this build verifies signatures; no check where it does not.
struct CouponCheckOfBuild {
  CouponCheck check;
  std::string said;  // how far the check went, for its last line
};
// False with why when trustFile cannot be used.
bool CustodyCheck(const std::string& trustFile, CouponCheckOfBuild* check, std::string* error);

struct RetireOptions {
  std::string code;
  std::string out = ".";
  std::string from;  // an archive folder beside the library's, such as a hub's
  bool block = false;
  bool yes = false;
};
void AddRetireOptions(CLI::App& retire, RetireOptions* o);
int RunRetire(RetireOptions o, const CLI::App& retire);

// Asks on the terminal (never from a pipe) and reads one line; false when
// there is no terminal to ask.
bool AskOnTerminal(const std::string& question, std::string* answer);
