// tavsat-doctor checks Linux tills only: on Windows the page says so.
#include "hub/doctor_checks.h"

std::vector<DoctorLine> RunDoctorBeside() {
  return {{"tavsat-doctor", "not applicable", "the doctor checks Linux tills; this is a Windows hub"}};
}
