// Linux's own port services, beside the common interface: the per-user port
// folder, the fixed COM numbering rule both ways, and the sysfs test seam.
#pragma once
#include <string>

namespace plat {
// The per-user folder that maps COMn names to devices; empty when unusable.
std::string PortsDir();
// The folder of the device lock that this thread has open (empty once it is
// closed): checked when it was opened, trusted until then.
void NoteLockFolder(const std::string& dir);
// COM number of a kernel tty name by the fixed rule (ttyS0 -> COM1 ...), or 0.
int ComNumberOfKernelName(const char* kernelName);
// "/dev/ttyACM0" for COM101 and so on; empty when n names no kernel tty.
std::string KernelDeviceOfComNumber(int n);
// Test seam: the root of the sysfs tree that ListSerialPorts reads ("/sys").
void SetSysfsRootForTest(const char* root);
}  // namespace plat
