// tavsat-doctor [--json] [--code CODE]: the checks of a till, run in its working folder.
// Exit status 0 when every check passed, 1 otherwise, 64 for a usage error.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "lib/core/options.h"
#include "doctor/doctor.h"

// Options are declared, parsed and bound to the locals below; then the code is hidden, the checks
// run, and one report is printed in the chosen form.
int main(int argc, char** argv) {
  CLI::App app{"", "tavsat-doctor"};
  StandardOptions(app, "usage: tavsat-doctor [--json] [--verbose] [--code CODE] [--library PATH [--convention C]]",
                  "Run in the point-of-sale program's working folder (where SAT.ini is), as the till's\n"
                  "user. Checks the serial ports and which is the SAT, SAT.ini (--verbose lists its keys),\n"
                  "the emulator switch and its port, the port folder and the device lock, the user's\n"
                  "right to open the SAT port, ModemManager, the log and archive folders and today's\n"
                  "trace log (its errors since the last call the device answered), then makes a\n"
                  "ConsultarSAT. One line per check: PASS, FAIL (with what to do) or N/A; --json prints\n"
                  "the same as JSON.\n"
                  "With the activation code (--code CODE, or the environment variable TAVSAT_CODE, which\n"
                  "keeps it out of the process list) it also asks the device's status: coupons waiting to\n"
                  "be sent, the certificate expiring within 60 days, the device clock more than an hour\n"
                  "from the till's, the last contact with the tax office more than 10 days ago.\n"
                  "With another SAT library (--library PATH, or TAVSAT_LIBRARY): whether it loads here,\n"
                  "its bits and calling convention, which of the 16 functions it exports, and one\n"
                  "ConsultarSAT through it; this project's own checks follow only where it is a copy of\n"
                  "this project's library.\n"
                  "Exit status: 0 every check passed, 1 a check failed, 64 usage error.");
  // The parser writes straight into these variables, so they must outlive the parsing; an option
  // that is not given leaves its initial value.
  bool json = false;
  std::string code;
  bool verbose = false;
  app.add_flag("--json", json, "the report as JSON");
  app.add_flag("-v,--verbose", verbose, "also list every SAT.ini key with the value the library takes");
  // The environment variable is read only when the option itself is absent, so a code on the
  // command line wins.
  app.add_option("--code", code, "the activation code")->envname("TAVSAT_CODE");
  LibraryChoice library;
  AddLibraryOptions(app, &library);
  // A negative status means carry on; zero or more ends the program with that exit status before
  // any check has run.
  if (const int status = ParseOptions(app, argc, argv); status >= 0) return status;
  // The order matters: parsing has already copied the code into its own string, so overwriting the
  // argument loses nothing, and doing it before the checks keeps the code from showing while they
  // run.
  HideOptionValue(argc, argv, "--code");
  // A default DoctorEnv points the checks at the real system trees, such as /sys and /proc.
  const std::vector<Finding> findings = RunChecks(DoctorEnv{}, code, verbose, library);
  // The report is built from the finished findings, so nothing is printed until the last check is
  // done.
  std::fputs((json ? ReportJson(findings) : ReportText(findings)).c_str(), stdout);
  return ExitStatus(findings);
}
