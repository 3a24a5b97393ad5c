// Shared between the POSIX port files: the COM numbering rule, both ways.
#pragma once
#include <string>

namespace plat {
// "/dev/ttyACM0" for COM101 and so on; empty when n names no kernel tty.
std::string KernelDeviceOfComNumber(int n);
}
