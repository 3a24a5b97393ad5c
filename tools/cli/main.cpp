// tavsat-cli FUNCTION ARG... | archive ... | retire ...
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "common/sat_functions.h"

namespace {

constexpr char kUsage[] =
    "usage: tavsat-cli FUNCTION ARG...\n"
    "       tavsat-cli archive export DIR [--from FOLDER]\n"
    "       tavsat-cli archive check DIR\n"
    "       tavsat-cli retire [--code CODE] [--out DIR] [--block [--yes]]\n"
    "       tavsat-cli --help | --version\n"
    "  FUNCTION: calls that function of the library with ARGs in the order of its parameters\n"
    "  and prints the text it returns. A session number of - draws one; a text @FILE is read\n"
    "  from FILE. Exit status: 0 device reply, 2 \"SAT Erro[\" text, 64 usage error.\n"
    "  tavsat-cli FUNCTION --help, archive --help and retire --help say more.";

constexpr char kArchiveUsage[] =
    "usage: tavsat-cli archive export DIR [--from FOLDER]\n"
    "       tavsat-cli archive check DIR";

constexpr char kExportUsage[] =
    "usage: tavsat-cli archive export DIR [--from FOLDER]\n"
    "  Every coupon of the library's archive (the folder that SAT.ini in this folder names,\n"
    "  or FOLDER) written to DIR as the XML that the device signed, CFe<key>.xml for a sale\n"
    "  and ADC<key>.xml for a cancellation, with manifest.csv and manifest.sha256\n"
    "  (sha256sum -c checks it). A rerun adds what is new. Exit status: 0 done, 1 damaged\n"
    "  archive files (listed; the rest is exported), 2 the export could not be done.";

constexpr char kCheckUsage[] =
    "usage: tavsat-cli archive check DIR\n"
    "  DIR against its manifest. Exit status: 0 it holds, 1 it does not.";

constexpr char kRetireUsage[] =
    "usage: tavsat-cli retire [--code CODE] [--out DIR] [--block [--yes]]\n"
    "  The steps before a device is deactivated, run in the till's folder: the device's\n"
    "  status (it stops while coupons wait to be sent), its log, its coupons (the archive and\n"
    "  the last fiscal session) and a summary, <serial>-retire.txt, all in DIR (default: this\n"
    "  folder). The activation code: --code or the environment variable TAVSAT_CODE. --block\n"
    "  then blocks the device, after a confirmation on the terminal (--yes for scripts).\n"
    "  Exit status: 0 done, 1 stopped (coupons waiting, damaged archive files, the block not\n"
    "  confirmed), 2 the device or a file failed, 64 usage error.";

}  // namespace

int main(int argc, char** argv) {
  // A function's arguments stand as they are: "-" draws a session, and a
  // text may begin with a dash.
  if (argc >= 2 && SatFunctionByName(argv[1]) != nullptr) return RunFunction(argc - 1, argv + 1);

  CLI::App app{"", "tavsat-cli"};
  StandardOptions(app, kUsage, FunctionsHelp());
  CLI::App* archive = Subcommand(app, "archive", kArchiveUsage);
  std::string dir, from;
  CLI::App* exportCommand = Subcommand(*archive, "export", kExportUsage);
  exportCommand->add_option("DIR", dir, "the export's folder")->required();
  exportCommand->add_option("--from", from, "the archive folder, instead of the one SAT.ini names")->type_name("FOLDER");
  CLI::App* check = Subcommand(*archive, "check", kCheckUsage);
  check->add_option("DIR", dir, "the export's folder")->required();
  CLI::App* retire = Subcommand(app, "retire", kRetireUsage);
  RetireOptions retireOptions;
  AddRetireOptions(*retire, &retireOptions);

  if (const int status = ParseOptions(app, argc, argv); status >= 0) return status;
  if (exportCommand->parsed()) return RunArchiveExport(dir, from);
  if (check->parsed()) return RunArchiveCheck(dir);
  if (archive->parsed()) return UsageError(*archive, "archive takes: export DIR [--from FOLDER] | check DIR");
  if (!retire->parsed()) return UsageError(app, "no function named");
  HideOptionValue(argc, argv, "--code");
  return RunRetire(std::move(retireOptions), *retire);
}
