// The checks of a Linux till's own system: its ports, the emulator's, the
// device lock, the user's access, ModemManager, the folders and the logs.
#include "doctor/doctor.h"

std::vector<Finding> TillChecks(const DoctorEnv& env, const TillView& till, bool verbose) {
  return {CheckPorts(env, till),       CheckIni(verbose),           CheckEmulator(env, till),
          CheckPortFolderAndLock(),    CheckDeviceAccess(till),     CheckModemManager(env, till),
          CheckFolders(till),          CheckTraceErrors(till)};
}
