// The doctor's checks of the hub's till folder, for the status page:
// tavsat-doctor --json from beside the hub, run in the hub's folder.
#pragma once

#include <string>
#include <vector>

struct DoctorLine {
  std::string check, verdict, summary;
  std::string advice;  // what to do, where the check failed
};
// The checks, or one line that says why they could not be run.
std::vector<DoctorLine> RunDoctorBeside();
