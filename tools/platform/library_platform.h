// What the tools take from the library's own platform layer, named in the
// tools' one: the doctor sees the ports, the device lock, the clocks and the
// files as the library does, and the archive's folder is where the library
// keeps it. No tool outside this folder includes the library's platform.
#pragma once

#include "platform/platform.h"
#include "platform_paths.h"

namespace tplat {

// Clocks and calendars.
using plat::CalendarTime;
using plat::LocalNow;
using plat::MonotonicMicros;
using plat::SleepMs;
using plat::StampOf;
using plat::UtcNow;
using plat::WallClockMicros;

// Files as the library reads and writes them.
using plat::FileStamp;
using plat::FileStatus;
using plat::kTypeMask;
using plat::kTypeReg;
using plat::OpenResult;
using plat::ReadResult;
using plat::ReadWholeFile;
using plat::ReplaceFileContent;
using plat::ReplaceResult;
using plat::Stat;

// The serial line, its ports and the device lock.
using plat::Handle;
using plat::IsOpen;
using plat::kNoHandle;
using plat::kNoLock;
using plat::LineResult;
using plat::ListSerialPorts;
using plat::LockClose;
using plat::LockHandle;
using plat::LockOpen;
using plat::LockRelease;
using plat::LockUnavailableReason;
using plat::LockWait;
using plat::PortEvent;
using plat::PortInfo;
using plat::SerialClose;
using plat::SerialOpen;
using plat::SerialRead;
using plat::SerialSetBuffers;
using plat::SerialSetLine115200_8N1;
using plat::SerialSetTimeouts;
using plat::SerialWrite;

// The system's errors, and the library's folders and separator.
using plat::ErrorText;
using plat::kArchiveDefaultFolder;
using plat::kArchiveUsesPathWindows;
using plat::kSep;
using plat::LastError;

}  // namespace tplat
