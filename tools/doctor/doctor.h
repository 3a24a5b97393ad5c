// tavsat-doctor: the checks a support person makes on a till, in its working
// folder, each with a plain verdict and, where it fails, what to do.
#pragma once

#include <string>
#include <vector>

#include "lib/core/sat_library.h"

// Where the checks look at the system; tests give them fake trees.
struct DoctorEnv {
  std::string sysfsRoot = "/sys";
  std::string procRoot = "/proc";
  std::string udevDataRoot = "/run/udev/data";
};

enum class Verdict { kPass, kFail, kNotApplicable };

struct Finding {
  std::string check;                 // "serial ports"
  Verdict verdict = Verdict::kPass;
  std::string summary;               // one line
  std::vector<std::string> details;  // what was seen, a line each
  std::string advice;                // what to do, where it failed
};

// What the checks share: SAT.ini as the library reads it, and the port that
// the calls would use.
struct TillView {
  bool iniReadable = false;
  bool emulatorOn = false;
  std::string emulatorPort;   // SerialPortWindows
  std::string emulatorPath;   // SerialPortLinux
  std::string fixedPort;      // FixarPorta
  std::string satPort;        // COMn that discovery takes, empty when none
  std::string satDevice;      // the device path of the port the calls would open
  std::string logFolder = "Log";
  bool archiveOn = false;
  std::string archiveFolder;
};
TillView LookAtTill(const DoctorEnv& env);

Finding CheckPorts(const DoctorEnv& env, const TillView& till);
// Every key with the value it takes is listed when listKeys, or when an entry is wrong.
Finding CheckIni(bool listKeys = false);
Finding CheckEmulator(const DoctorEnv& env, const TillView& till);
Finding CheckPortFolderAndLock();
Finding CheckDeviceAccess(const TillView& till);
Finding CheckModemManager(const DoctorEnv& env, const TillView& till);
Finding CheckFolders(const TillView& till);
Finding CheckTraceErrors(const TillView& till);
Finding CheckConsultarSat(const TillView& till);
// The checks of this system's till beside the library's calls.
std::vector<Finding> TillChecks(const DoctorEnv& env, const TillView& till, bool verbose);
// Loads the library that choice names, and calls it from here on when it loads.
Finding CheckLibrary(const LibraryChoice& choice);
// A session number for the doctor's own calls.
int DrawSession();
// With the activation code: the coupons waiting to be sent, the certificate's
// expiry, the device clock and the last contact with the tax office.
std::vector<Finding> CheckDeviceStatus(const TillView& till, const std::string& code);

// Every check; those of the device's status only with an activation code.
// With another library, that library first; the checks of this project's
// library (SAT.ini, its port, its logs) only where it is one of its copies.
std::vector<Finding> RunChecks(const DoctorEnv& env, const std::string& code = {}, bool verbose = false,
                               const LibraryChoice& library = {});
std::string ReportText(const std::vector<Finding>& findings);
std::string ReportJson(const std::vector<Finding>& findings);
// 0 when no check failed, 1 otherwise.
int ExitStatus(const std::vector<Finding>& findings);
