// The Windows hub does not start the doctor: tavsat-doctor.exe is run by
// hand there, and the page says so.
#include "hub/doctor_checks.h"

std::vector<DoctorLine> RunDoctorBeside() {
  return {{"tavsat-doctor", "not applicable", "a Windows hub does not run the doctor: run tavsat-doctor.exe in its folder"}};
}
