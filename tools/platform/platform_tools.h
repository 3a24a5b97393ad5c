// Operating-system services of the tools beside the library, the one layer
// they call: libraries loaded by path, the standard streams, the device side
// of a pseudo-terminal or a served port, links in the port folder, child
// processes, local calendar time, host names, lock files, file permissions
// and termination signals; and, through library_platform.h, what they take
// from the library's own layer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/platform/library_platform.h"

namespace tplat {

// A shared library that lies in the same folder as the module holding
// anchor (a function of the caller's own library), else found on the
// system's search path; null with the reason. Never a path from outside.
void* OpenModuleBeside(const void* anchor, const char* fileName, std::string* error);
void* ModuleSymbol(void* module, const char* name);
// A shared library at the path it is given, loaded with its dependencies;
// null with the system's reason.
void* OpenModule(const std::string& path, std::string* error);
void CloseModule(void* module);
// Whether loading the library at path would end this process (its start code
// crashes, exits or hangs): tried in a child process first where the system
// allows; *why says how it ended. False also where it cannot be tried.
bool LoadEndsProcess(const std::string& path, std::string* why);
// This program's own file, to compare a library's kind with.
std::string ProgramFile();

// Standard output: whether it is a terminal (where binary output does not
// belong), and set to bytes as they are (no CR LF translation on Windows).
bool StandardOutputIsTerminal();
void BinaryStandardStreams();
// Standard input: whether it is a terminal, where a person can be asked.
bool StandardInputIsTerminal();

struct Pty {
  Handle master = kNoHandle;
  std::string slavePath;
};
// A raw pseudo-terminal pair whose device side the caller keeps.
bool PtyCreate(Pty* out);
void PtyClose(Pty* pty);
// On the device side of a line (a pseudo-terminal's, a served port's):
// reads what the port's user sent, waiting at most waitMs; 0 when nothing
// came (also while nobody has the port open), -1 on failure.
long DeviceRead(Handle device, void* buf, std::size_t n, int waitMs);
// Writes all n bytes unless the port's user goes away or stops reading for
// stallMs; returns the bytes written.
std::size_t DeviceWrite(Handle device, const void* buf, std::size_t n, int stallMs);

// The line that an emulator serves under a port name: on Linux a
// pseudo-terminal published as that COMn in the port folder; on Windows the
// named port itself (COM8, or CNCB0 of a virtual pair), opened at 115200 8N1.
struct ServedPort {
  Handle device = kNoHandle;
  std::string name;  // COM7
  std::string path;  // what the port's user opens
  std::string folder;  // where the name was published, if it was
  std::intptr_t held = -1;  // the name's lock, while this process serves it
};
bool OpenServedPort(const std::string& name, ServedPort* out, std::string* error);
void CloseServedPort(ServedPort* port);
// A symbolic link at path to the served port's device, replacing only a link
// (never a file); false with the reason, also where links are not made.
bool LinkServedPort(const std::string& path, const ServedPort& port, std::string* error);
// Removes that link while it still points at the port.
void UnlinkServedPort(const std::string& path, const ServedPort& port);

// A link named name in folder, pointing at target, replacing a stale one.
bool PublishLink(const std::string& folder, const std::string& name, const std::string& target);
void RemoveLink(const std::string& folder, const std::string& name);

// A child process running argv[0] with argv; its standard output comes back
// through a pipe so that the parent can wait for a ready line.
struct Child {
  long pid = -1;
  Handle out = kNoHandle;
};
bool Spawn(const std::vector<std::string>& argv, Child* child);
// The child's next output line, waiting at most waitMs; empty when none came.
std::string ReadLine(const Child& child, int waitMs);
// The same, false when the output ended or nothing came within waitMs (an
// empty line is a line).
bool ReadLine(const Child& child, int waitMs, std::string* line);
// Asks the child to stop (SIGTERM, or SIGKILL when hard, or when it has not
// ended 5 s after SIGTERM) and reaps it; returns its exit status, or -1.
int Stop(Child* child, bool hard = false);
// Waits for the child to end by itself; its exit status, or -1.
int Wait(Child* child);
// The folder of this program's own file; empty when the system does not say.
std::string ProgramFolder();
// Whether path is a file this process may run.
bool MayRun(const std::string& path);

// The local calendar time of a moment (seconds since 1970 UTC), and the
// moment of a local calendar time; false when there is none.
CalendarTime LocalTimeOf(std::int64_t seconds);
bool SecondsOfLocal(const CalendarTime& t, std::int64_t* seconds);

// The names this machine gives itself (its host name, and its full DNS name
// where the system knows one), lower case.
std::vector<std::string> MachineHostNames();

// An exclusive lock on the file at path (created if missing), held until
// ReleaseLockFile or the process's end, with this process's id written in
// it. False when another holds it: *holder is then the id written there
// (*error empty); or false with the reason.
bool HoldLockFile(const std::string& path, std::intptr_t* held, std::string* holder, std::string* error);
void ReleaseLockFile(std::intptr_t held);

// Whether users other than its owner may read or write the file (never on a
// system without such permission bits).
bool OpenToOthers(const std::string& path);

// After this, SIGINT and SIGTERM make TerminationRequested() true.
void WatchTermination();
bool TerminationRequested();

}  // namespace tplat
