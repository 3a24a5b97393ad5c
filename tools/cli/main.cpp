// tavsat-cli FUNCTION ARG... | archive ... | retire ...
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "tavsat.h"

namespace {

void Help(FILE* out) {
  std::fprintf(out,
               "usage: tavsat-cli FUNCTION ARG...\n"
               "       tavsat-cli archive export DIR [--from FOLDER]\n"
               "       tavsat-cli archive check DIR\n"
               "       tavsat-cli retire [--code CODE] [--out DIR] [--block [--yes]]\n"
               "       tavsat-cli --help | --version\n"
               "  FUNCTION: calls that function of the library with ARGs in the order of its parameters\n"
               "  and prints the text it returns. A session number of - draws one; a text @FILE is read\n"
               "  from FILE. Exit status: 0 device reply, 2 \"SAT Erro[\" text, 64 usage error.\n"
               "  archive export: every coupon of the library's archive (the folder that SAT.ini in this\n"
               "  folder names, or FOLDER) written to DIR as the XML that the device signed, CFe<key>.xml\n"
               "  for a sale and ADC<key>.xml for a cancellation, with manifest.csv and manifest.sha256\n"
               "  (sha256sum -c checks it). A rerun adds what is new. Exit status: 0 done, 1 damaged\n"
               "  archive files (listed; the rest is exported), 2 the export could not be done.\n"
               "  archive check: DIR against its manifest. Exit status: 0 it holds, 1 it does not.\n"
               "  retire: the steps before a device is deactivated, run in the till's folder: the device's\n"
               "  status (it stops while coupons wait to be sent), its log, its coupons (the archive and\n"
               "  the last fiscal session) and a summary, <serial>-retire.txt, all in DIR (default: this\n"
               "  folder). The activation code: --code or the environment variable TAVSAT_CODE. --block\n"
               "  then blocks the device, after a confirmation on the terminal (--yes for scripts).\n"
               "  Exit status: 0 done, 1 stopped (coupons waiting, damaged archive files, the block not\n"
               "  confirmed), 2 the device or a file failed, 64 usage error.\n");
  FunctionsHelp(out);
}

}  // namespace

int Usage(const std::string& why) {
  std::fprintf(stderr, "tavsat-cli: %s\n", why.c_str());
  Help(stderr);
  return kExitUsage;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no function named");
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    Help(stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("tavsat-cli %s\n", TAVSAT_VERSION_TEXT);
    return 0;
  }
  if (first[0] == '-') return Usage("unknown option " + first);
  if (first == "archive") return RunArchive(argc - 1, argv + 1);
  if (first == "retire") return RunRetire(argc - 1, argv + 1);
  return RunFunction(argc - 1, argv + 1);
}
