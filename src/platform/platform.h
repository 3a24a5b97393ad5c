// The only interface through which the library's modules reach the operating
// system. Written from what the modules need: serial ports, the list of present
// ports, a cross-process lock, clocks, files and folders, errors and sleeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Each platform folder gives its path rules and archive defaults here.
#include "platform_paths.h"

namespace plat {

// ---- serial ports ---------------------------------------------------------

// Opaque port handle. All bits set means "none"; 0 also counts as not open.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;
inline bool IsOpen(Handle h) { return h != kNoHandle && h != 0; }

enum class OpenResult { kOk, kNotFound, kBusy, kFailed };

// Opens a serial device exclusively. The name is what follows "\\?\" in the
// Windows device path: COMn, an absolute device path, or a port-folder name.
OpenResult SerialOpen(const char* name, Handle* out);
enum class LineResult { kOk, kBuildFailed, kApplyFailed };
// Raw 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control.
LineResult SerialSetLine115200_8N1(Handle h);
bool SerialSetBuffers(Handle h, std::size_t rx, std::size_t tx);
// The link's time limits are kept by the callers' clocks; this only checks
// that the port can take them.
bool SerialSetTimeouts(Handle h);
void SerialRaiseModemLines(Handle h);
void SerialDrainOutput(Handle h);
bool SerialClose(Handle h);

// Reads what is available, waiting at most waitMs for the first byte.
// Returns the count (0 when nothing came), or -1 when the device is gone
// (hang-up or I/O error).
long SerialRead(Handle h, void* buf, std::size_t n, int waitMs);
// Writes what the port takes within waitMs; returns the count (0 on stall),
// or -1 when the device is gone.
long SerialWrite(Handle h, const void* buf, std::size_t n, int waitMs);

struct PortInfo {
  int number;                // n of COMn
  std::string name;          // "COMn"
  std::string friendlyName;  // "<manufacturer> <product> (COMn)"
};
// What the enumeration meets on its way, for the caller's trace: a device at
// an index, a device without a registry key, the end of the devices, and a
// device set that would not be released (value: its handle).
enum class PortEvent { kDevice, kNoRegistryKey, kNoMoreDevices, kReleaseFailed };
using PortEventSink = void (*)(PortEvent event, long value);
// Present serial ports that have a friendly name, in a stable order.
std::vector<PortInfo> ListSerialPorts(PortEventSink sink);
// The next listing asks the system again, whatever it kept (a port that
// failed to open may have gone).
void ForgetSerialPorts();

// ---- cross-process lock ---------------------------------------------------

using LockHandle = std::intptr_t;
inline constexpr LockHandle kNoLock = -1;
inline constexpr long kWaitTimeout = 258;
// Creates or opens the named lock; kNoLock on failure.
LockHandle LockOpen(const char* name);
// 0 when the lock now belongs to the caller, kWaitTimeout when it stayed held.
long LockWait(LockHandle h, int timeoutMs);
void LockRelease(LockHandle h);
void LockClose(LockHandle h);
// Why LockOpen failed, in words for the trace.
std::string LockUnavailableReason();

// ---- clocks ---------------------------------------------------------------

std::int64_t MonotonicMicros();
// Microseconds since 1970-01-01 UTC.
std::int64_t WallClockMicros();
struct CalendarTime {
  int year, month, day, hour, minute, second, millisecond;
};
CalendarTime UtcNow();
CalendarTime LocalNow();
void SleepMs(int ms);
// A short pause that lasts ms and little more: not stretched to the steps
// of a coarse system timer.
void PauseMs(int ms);

// ---- files and folders ----------------------------------------------------

struct FileStatus {
  std::int64_t size;
  std::int64_t mtime;   // seconds since 1970-01-01 UTC
  unsigned mode;        // type bits as S_IFMT masks them (0x4000 dir, 0x8000 file)
};
inline constexpr unsigned kTypeMask = 0xF000, kTypeDir = 0x4000, kTypeReg = 0x8000,
                          kTypeChr = 0x2000, kTypeFifo = 0x1000, kTypeBlk = 0x6000;
bool Stat(const char* path, FileStatus* st);
// What tells one version of a file from another, where the seconds of its
// change time do not: that time to the system's finest step, the size, and
// which file the path names (a file renamed over it is another).
struct FileStamp {
  std::int64_t mtime = 0;         // seconds since 1970-01-01 UTC
  std::int64_t changedTicks = 0;  // the system's own finest unit
  std::int64_t size = -1;
  std::uint64_t identity = 0;
  bool operator==(const FileStamp&) const = default;
};
bool StampOf(const char* path, FileStamp* stamp);
// The whole of a file as it is stored, line breaks untouched.
enum class ReadResult { kOk, kMissing, kFailed };
ReadResult ReadWholeFile(const char* path, std::string* text);
bool MakeDir(const char* path);
// Renames without ever replacing an existing target.
bool RenameNoReplace(const char* from, const char* to);
// Gives the file at path (the target, where path is a link) the content
// text, whole or not at all: written into a temporary file created
// exclusively beside it, which takes the file's mode and owner and is renamed
// over it. Where the folder cannot be written but the file can, the file is
// rewritten in place. A file that does not exist is created.
enum class ReplaceResult { kOk, kDenied, kFailed };
ReplaceResult ReplaceFileContent(const char* path, std::string_view text);
bool RemoveFile(const char* path);
bool RemoveTree(const char* path);
// A log file opened for appending; never 0 when open, -1 on failure. One it
// creates is its owner's only, or made as fopen makes a file. Paths that name
// anything but a regular file (a FIFO, a device) are refused without
// waiting, here and in every open of a file.
enum class Creation { kOwnerOnly, kAsFopen };
long FileAppendOpen(const char* path, Creation creation = Creation::kOwnerOnly);
// The size of an open file; -1 when it cannot be told.
std::int64_t FileSize(long fd);
bool FileWrite(long fd, const void* data, std::size_t n);
// The pieces one after the other, as one write where the system has one.
bool FileWriteParts(long fd, std::span<const std::string_view> parts);
void FileClose(long fd);
// When a name in the folder was last added, removed or renamed, in
// microseconds since 1970-01-01 UTC; false when it cannot be told.
bool FolderEntriesChangedAt(const char* folder, std::int64_t* micros);
// Names (not paths) of the entries of folder that match "*<suffix>", in the
// file system's order.
std::vector<std::string> ListFolder(const char* folder, const char* suffix);
// The common application-data folder; empty when the platform has none or
// cannot tell it.
std::string CommonAppDataFolder();

bool IsAbsolutePath(const char* path);

// ---- scans of long texts ----------------------------------------------------

// The first c in [p, p + n), or nullptr; and the length of the text at p, at
// most n. Replies of megabytes are scanned with these: the C runtime that
// Windows programs load scans a byte at a time.
const char* FindByte(const char* p, std::size_t n, char c);
std::size_t TextLength(const char* p, std::size_t n);

// ---- errors ---------------------------------------------------------------

long LastError();
std::string ErrorText(long code);

}  // namespace plat
