// A Windows till: the doctor reads its SAT.ini; its ports, drivers and
// rights are the system's own tools' to show (Device Manager), not these.
#include "doctor/doctor.h"

#include "tools/platform/library_platform.h"
#include "tavsat_shared.h"

TillView LookAtTill(const DoctorEnv&) {
  TillView t;
  std::string text;
  t.iniReadable = tplat::ReadWholeFile(kIniFile, &text) == tplat::ReadResult::kOk;
  return t;
}

std::vector<Finding> TillChecks(const DoctorEnv&, const TillView&, bool verbose) { return {CheckIni(verbose)}; }
