// The command line of every program, through CLI11: its help made from what
// it parses, "--opt value" and "--opt=value" alike, -h/--help (exit 0) on the
// program and on each of its subcommands, -V/--version, and exit 64 for
// every usage error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/core/sat_library.h"

// CLI11 is parsed only where a program builds its command line: it costs
// seconds of every file that includes it.
namespace CLI {
class App;
class Option;
}  // namespace CLI

inline constexpr int kExitUsage = 64;

// Sets up the program's help and version: usage is the lines that open its
// help ("usage: tavsat-emu --port NAME [options]"), footer what follows the
// options.
void StandardOptions(CLI::App& app, const std::string& usage, const std::string& footer = "");
// The same for a subcommand.
CLI::App* Subcommand(CLI::App& app, const std::string& name, const std::string& usage);
// Parses argv: -1 when the program goes on; else its exit status, after the
// help or the version (0) or after the error and a pointer at the help on
// standard error (kExitUsage).
int ParseOptions(CLI::App& app, int argc, char** argv);
// A usage error that the program finds after parsing: why, then one line
// that points at the help, on standard error; kExitUsage.
int UsageError(const CLI::App& app, const std::string& why);
// The same for a command line read without CLI11 ("tavsat-cli ConsultarSAT").
int UsageErrorOf(const std::string& program, const std::string& command, const std::string& why);
// An option whose value take checks and takes: take says why it is refused,
// or nothing.
CLI::Option* AddCheckedOption(CLI::App& app, const std::string& name, const std::string& what, const std::string& type,
                              std::function<std::string(const std::string&)> take);
// A whole number of the command line: digits, with a sign where signedOk.
bool WholeNumber(const std::string& text, long* out, bool signedOk = false);
// A value that must not be shown, as --code CODE: overwritten in argv once
// parsed, so that it no longer shows in the process's command line
// (/proc/<pid>/cmdline, ps) while the tool runs. The environment variable
// stays the better way: it is never shown at all.
void HideOptionValue(int argc, char** argv, std::string_view option);
// --library PATH (TAVSAT_LIBRARY in the environment) and --convention
// stdcall|cdecl: the SAT library the tool calls instead of this project's own.
void AddLibraryOptions(CLI::App& app, LibraryChoice* choice);
