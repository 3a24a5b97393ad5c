// tavsat-cli FUNCTION ARG... | archive ... | retire ...
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "lib/core/sat_functions.h"

namespace {

// Decides between two ways of reading the command line. A leading scan takes the library options
// and, when a function's name follows, hands the remaining words to RunFunction untouched.
// Otherwise the whole line goes to the CLI11 parser, which knows archive and retire and fills the
// variables that main then passes to the chosen command. The function path must come first,
// because the parser would take a "-" or a text with a leading dash for an option.
constexpr char kUsage[] =
    "usage: tavsat-cli [--library PATH [--convention stdcall|cdecl]] FUNCTION ARG...\n"
    "       tavsat-cli archive export DIR [--from FOLDER]\n"
    "       tavsat-cli archive check DIR [--trust FILE]\n"
    "       tavsat-cli retire [--code CODE] [--out DIR] [--from FOLDER] [--block [--yes]]\n"
    "       tavsat-cli --help | --version\n"
    "  --library: another SAT library to call (another maker's, the MF-e's), for a function and retire.\n"
    "  FUNCTION: calls that function of the library with ARGs in the order of its parameters\n"
    "  and prints the text it returns. A session number of - draws one; a text @FILE is read\n"
    "  from FILE. Exit status: 0 device reply, 2 \"SAT Erro[\" text, 64 usage error.\n"
    "  tavsat-cli FUNCTION --help, archive --help and retire --help say more.";

constexpr char kArchiveUsage[] =
    "usage: tavsat-cli archive export DIR [--from FOLDER]\n"
    "       tavsat-cli archive check DIR [--trust FILE]";

constexpr char kExportUsage[] =
    "usage: tavsat-cli archive export DIR [--from FOLDER]\n"
    "  Every coupon of the library's archive (the folder that SAT.ini in this folder names,\n"
    "  or FOLDER) written to DIR as the XML that the device signed, CFe<key>.xml for a sale\n"
    "  and ADC<key>.xml for a cancellation, with manifest.csv and manifest.sha256\n"
    "  (sha256sum -c checks it). A rerun adds what is new. Exit status: 0 done, 1 damaged\n"
    "  archive files (listed; the rest is exported), 2 the export could not be done.";

constexpr char kCheckUsage[] =
    "usage: tavsat-cli archive check DIR [--trust FILE]\n"
    "  DIR against its manifest, and each coupon's key and signature (on Linux); with --trust,\n"
    "  its signer's certificate too, against the certification authorities of FILE (PEM).\n"
    "  Exit status: 0 it holds, 1 it does not, 2 the check could not be made.";

constexpr char kRetireUsage[] =
    "usage: tavsat-cli retire [--code CODE] [--out DIR] [--from FOLDER] [--block [--yes]]\n"
    "  The steps before a device is deactivated, run in the till's folder: the device's\n"
    "  status (it stops while coupons wait to be sent), its log, its coupons (this project's\n"
    "  library's archive, the archive of FOLDER such as a hub's, and the last fiscal session)\n"
    "  and a summary, <serial>-retire.txt, all in DIR (default: this folder). The activation\n"
    "  code: --code or the environment variable TAVSAT_CODE. --block then blocks the device,\n"
    "  after a confirmation on the terminal (--yes for scripts).\n"
    "  Exit status: 0 done, 1 stopped (coupons waiting, damaged archive files, the block not\n"
    "  confirmed), 2 the device or a file failed, 64 usage error.";

// The --library and --convention that come before a function's name, as
// "--library PATH" or "--library=PATH"; the index of what follows them.
int LeadingLibraryOptions(int argc, char** argv, LibraryChoice* choice) {
  // Starts after the program's name. For "tavsat-cli --library /x.so ConsultarStatusOperacional"
  // the value moves i to 2, the loop to 3, and 3 is returned: the index of the function's name.
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string name = arg.substr(0, arg.find('='));
    std::string* into = name == "--library" ? &choice->path : name == "--convention" ? &choice->convention : nullptr;
    if (into == nullptr) break;
    // The argument is longer than its name only when it has an '='. For "--library=/x.so" the name
    // has 9 characters, so the value starts at 10. An option without a value stops the scan on
    // itself and is left for the parser.
    if (arg.size() > name.size()) *into = arg.substr(name.size() + 1);
    else if (i + 1 < argc) *into = argv[++i];
    else break;
  }
  return i;
}

}  // namespace

int main(int argc, char** argv) {
  // A function's arguments stand as they are: "-" draws a session, and a
  // text may begin with a dash.
  LibraryChoice choice;
  // Set before the scan, so that a --library on the command line replaces the environment's value.
  if (const char* env = std::getenv("TAVSAT_LIBRARY")) choice.path = env;
  const int at = LeadingLibraryOptions(argc, argv, &choice);
  // The index may equal argc when no word is left, so it is tested before argv is read.
  // RunFunction gets argv shifted, with the function's name as its argv[0].
  if (at < argc && SatFunctionByName(argv[at]) != nullptr) return RunFunction(argc - at, argv + at, choice);
  // A word that is no command but near a function's name is a misspelt function.
  if (at < argc && argv[at][0] != '-' && std::strcmp(argv[at], "archive") != 0 && std::strcmp(argv[at], "retire") != 0)
    if (const SatFunction* near = NearestSatFunction(argv[at]))
      return UsageErrorOf("tavsat-cli", "tavsat-cli",
                          std::string("no function named ") + argv[at] + "; did you mean " + near->name + "?");

  CLI::App app{"", "tavsat-cli"};
  StandardOptions(app, kUsage, FunctionsHelp());
  // The parser reads the command line again from its start, so it begins with an empty choice
  // instead of what the scan stored.
  choice = {};
  AddLibraryOptions(app, &choice);
  // They may also follow the subcommand: "retire --library PATH".
  app.fallthrough();
  CLI::App* archive = Subcommand(app, "archive", kArchiveUsage);
  // export and check both bind DIR to dir; which command was parsed decides who gets it.
  std::string dir, from, trustFile;
  CLI::App* exportCommand = Subcommand(*archive, "export", kExportUsage);
  exportCommand->add_option("DIR", dir, "the export's folder")->required();
  exportCommand->add_option("--from", from, "the archive folder, instead of the one SAT.ini names")->type_name("FOLDER");
  CLI::App* check = Subcommand(*archive, "check", kCheckUsage);
  check->add_option("DIR", dir, "the export's folder")->required();
  check->add_option("--trust", trustFile, "the certification authorities a signer must chain to (PEM)")->type_name("FILE");
  CLI::App* retire = Subcommand(app, "retire", kRetireUsage);
  RetireOptions retireOptions;
  AddRetireOptions(*retire, &retireOptions);

  // Zero or more is an exit status, and the run ends with it; a negative value means go on.
  if (const int status = ParseOptions(app, argc, argv); status >= 0) return status;
  // The inner commands are tested before archive, which counts as parsed too when one of them is.
  // Only a bare "archive" reaches its usage error.
  if (exportCommand->parsed()) return RunArchiveExport(dir, from);
  if (check->parsed()) return RunArchiveCheck(dir, trustFile);
  if (archive->parsed()) return UsageError(*archive, "archive takes: export DIR [--from FOLDER] | check DIR [--trust FILE]");
  if (!retire->parsed()) return UsageError(app, "no function named");
  // Comes after the parse, which has by now copied the code into retireOptions.
  HideOptionValue(argc, argv, "--code");
  // Only retire gets this far, so the archive commands work on a machine where no SAT library can
  // be loaded.
  if (std::string why; !ChooseSatLibrary(choice, "tavsat-cli", &why)) return LibraryFailed(why);
  return RunRetire(std::move(retireOptions), *retire);
}
