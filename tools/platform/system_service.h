// A program as a service of the system's service manager (Windows: the
// Service Control Manager and its event log): registered, removed, and run
// under the manager; and what such a program needs around it.
#pragma once

#include <functional>
#include <string>

namespace tplat {

struct ServiceSpec {
  std::string name;         // "tavsat-hub"
  std::string displayName;  // "TAVSAT Hub"
  std::string description;
  std::string commandLine;  // the program and its arguments, as the manager starts it
  std::string messageFile;  // the program whose message table the event log shows the lines by
};

// Registered to start with the system and to restart 5 s after a failure,
// three times a day; its event source names messageFile. False with the
// reason; *warnings gets what was done only in part.
bool InstallService(const ServiceSpec& spec, std::string* error, std::string* warnings);
// Stopped (for at most 30 s: *late when it takes longer, and it goes once it
// stops) and removed with its event source; false with the reason.
bool UninstallService(const std::string& name, std::string* error, bool* late);

// What the manager runs: main, on the manager's thread, calls running() once
// it serves and returns its exit status; stop is called on a stop or
// shutdown request, from another thread. An end that no request asked for is
// a failure to the manager, so that it restarts the service.
struct ServiceRun {
  std::function<int(const std::function<void()>& running)> main;
  std::function<void()> stop;
};
// Runs as the service name until main returns; false with the reason where
// the manager did not start this process.
bool RunAsService(const std::string& name, ServiceRun run, std::string* error);

enum class ServiceEvent { kInformation, kError };
// One line in the system's log of applications, under the service's name.
void LogServiceEvent(const std::string& name, ServiceEvent kind, const std::string& text);

// Standard error appended to the file at path: a service has no console.
bool StandardErrorInto(const std::string& path);
// The working folder made path; false with the reason.
bool WorkInFolder(const std::string& path, std::string* error);
// The folder where a service of the machine keeps what it writes (%ProgramData%).
std::string MachineDataFolder();
// An argument as the system's command-line reader takes it back.
std::string QuotedArgument(const std::string& arg);
// A file (made anew) that only the system's account and the administrators
// may read or write, its bytes on the disk; false with the reason.
bool WriteAdministratorsFile(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace tplat
