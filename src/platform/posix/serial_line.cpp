// The line settings of a serial port, handed to the kernel in one call: the
// kernel's own record, so that the C library adds no reads around it.
#include "platform/platform.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace plat {

// The whole record is built here, as the settings text would build it: raw
// input and output, no echo, no signals, no flow control, reads that never
// wait in the kernel, and the modem lines dropped when the port is closed.
LineResult SerialSetLine115200_8N1(Handle h) {
  termios t{};
  t.c_cflag = B115200 | CS8 | CREAD | CLOCAL | HUPCL;
  return ioctl(static_cast<int>(h), TCSETS, &t) == 0 ? LineResult::kOk : LineResult::kApplyFailed;
}

}  // namespace plat
