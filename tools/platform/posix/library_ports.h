// Linux: the port folder and the kernel's names of the COM ports as the
// library gives them, for the doctor's checks of a till's ports.
#pragma once

#include "platform/posix/dir_entries.h"
#include "platform/posix/linux_ports.h"

namespace tplat {

using plat::ForEachDirEntry;
using plat::KernelDeviceOfComNumber;
using plat::PortsDir;
using plat::SetSysfsRootForTest;

}  // namespace tplat
