// tavsat-doctor [--json] [--code CODE]: the checks of a till, run in its working folder.
// Exit status 0 when every check passed, 1 otherwise, 64 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/secret_argument.h"
#include "doctor/doctor.h"
#include "tavsat.h"

namespace {

void Help(FILE* out) {
  std::fprintf(out,
               "usage: tavsat-doctor [--json] [--code CODE]\n"
               "       tavsat-doctor --help | --version\n"
               "  Run in the point-of-sale program's working folder (where SAT.ini is), as the till's\n"
               "  user. Checks the serial ports and which is the SAT, SAT.ini and its keys, the\n"
               "  emulator switch and its port, the port folder and the device lock, the user's right\n"
               "  to open the SAT port, ModemManager, the log and archive folders and today's trace\n"
               "  log, then makes a ConsultarSAT. One line per check: PASS, FAIL (with what to do)\n"
               "  or N/A; --json prints the same as JSON.\n"
               "  With the activation code (--code CODE, or the environment variable TAVSAT_CODE, which\n"
               "  keeps it out of the process list) it also asks the device's status: coupons waiting to\n"
               "  be sent, the certificate expiring within 60 days, the device clock more than an hour\n"
               "  from the till's, the last contact with the tax office more than 10 days ago.\n"
               "  Exit status: 0 every check passed, 1 a check failed, 64 usage error.\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  const char* fromEnv = std::getenv("TAVSAT_CODE");
  std::string code = fromEnv != nullptr ? fromEnv : "";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Help(stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("tavsat-doctor %s\n", TAVSAT_VERSION_TEXT);
      return 0;
    }
    if (a == "--code" && i + 1 < argc) {
      code = TakeSecretArgument(argv[++i]);
      continue;
    }
    if (a != "--json") {
      std::fprintf(stderr, "tavsat-doctor: unknown option %s\n", a.c_str());
      Help(stderr);
      return 64;
    }
    json = true;
  }
  const std::vector<Finding> findings = RunChecks(DoctorEnv{}, code);
  std::fputs((json ? ReportJson(findings) : ReportText(findings)).c_str(), stdout);
  return ExitStatus(findings);
}
