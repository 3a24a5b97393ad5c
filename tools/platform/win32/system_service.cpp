// The Service Control Manager, its event log and what a service needs around
// them.
#include <windows.h>
#include <io.h>
#include <sddl.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "tools/platform/library_platform.h"
#include "tools/platform/system_service.h"
#include "tools/platform/win32/utf16_text.h"

namespace tplat {

namespace {

constexpr DWORD kEventLine = 1;  // the MessageId of the program's message table: "%1"

std::string LastErrorText() {
  // Read before anything else, since the calls below may set another last error.
  const DWORD code = GetLastError();
  std::string why = ErrorText(static_cast<long>(code));
  // System messages end in a full stop and a line break; without them the number follows on the
  // same line: "Access is denied (error 5)".
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
    why.pop_back();
  return why + " (error " + std::to_string(code) + ")";
}

struct ScFree {
  void operator()(SC_HANDLE h) const { CloseServiceHandle(h); }
};
using ScHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ScFree>;

std::wstring EventSourceKey(const std::string& name) {
  return L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + WideFromUtf8(name);
}

// Restart after 5 s, three times a day; a stop with an exit status other than
// 0 counts as a failure too.
bool RestartOnFailure(SC_HANDLE service, const std::string& description) {
  // Delays here are in milliseconds, while the reset period below is in seconds: 86400, one day.
  SC_ACTION actions[3] = {{SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}};
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = 24 * 60 * 60;
  failure.cActions = 3;
  failure.lpsaActions = actions;
  // Without this flag the manager counts only a process that dies without reporting
  // SERVICE_STOPPED. ServiceMain does report it, with a non-zero status, so the restart after such
  // an end depends on the flag.
  SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
  const bool restarts = ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure) &&
                        ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag);
  std::wstring text = WideFromUtf8(description);
  SERVICE_DESCRIPTIONW d{text.data()};
  ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &d);
  return restarts;
}

// The event source, its messages in the program: the Event Viewer then
// shows each line as the program wrote it.
bool RegisterEventSource(const std::string& name, const std::string& program) {
  HKEY key = nullptr;
  const std::wstring file = WideFromUtf8(program);
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  // The chain stops at the first failure, and key stays null if the key was not created. The
  // string's size is in bytes and includes its terminating null: 20 characters are stored as 42
  // bytes.
  const bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, EventSourceKey(name).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &key, nullptr) == ERROR_SUCCESS &&
                  RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                                 static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
                  RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                 sizeof types) == ERROR_SUCCESS;
  if (key != nullptr) RegCloseKey(key);
  return ok;
}

// 300 looks, 100 ms apart, make the 30 s. A failed query also ends the wait as if stopped, so
// false means only that the time ran out.
bool WaitUntilStopped(SC_HANDLE service) {
  for (int i = 0; i < 300; ++i) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED) return true;
    Sleep(100);
  }
  return false;
}

// What the running service shares with the manager's handler.
struct Running {
  std::wstring name;
  ServiceRun run;
  SERVICE_STATUS_HANDLE status = nullptr;
  // Set on the thread that runs Control and read in ServiceMain, hence atomic.
  std::atomic<bool> stopping{false};
};
// The manager's callbacks reach the service through this pointer. It refers to a local of
// RunAsService and is set only while the dispatcher runs.
Running* g_running = nullptr;

void Report(DWORD state, int exitStatus = 0) {
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  // Stop and shutdown are accepted only while running, so the manager sends neither during the
  // start.
  s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  // The program's own status travels in the second field, which the manager reads only with
  // ERROR_SERVICE_SPECIFIC_ERROR: status 3 gives that code and 3, status 0 gives NO_ERROR.
  s.dwWin32ExitCode = exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  s.dwServiceSpecificExitCode = static_cast<DWORD>(exitStatus);
  s.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 30000;
  SetServiceStatus(g_running->status, &s);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN) return NO_ERROR;
  // The flag and the pending state come before stop(): main may return as soon as it is called,
  // and ServiceMain then reads the flag and reports SERVICE_STOPPED, which no pending report
  // should follow.
  g_running->stopping.store(true);
  Report(SERVICE_STOP_PENDING);
  g_running->run.stop();
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  g_running->status = RegisterServiceCtrlHandlerExW(g_running->name.c_str(), Control, nullptr);
  if (g_running->status == nullptr) return;
  Report(SERVICE_START_PENDING);
  const int status = g_running->run.main([] { Report(SERVICE_RUNNING); });
  // After a request the end counts as clean whatever main returned. Without one, 0 becomes 1 and 3
  // stays 3, so the manager sees a failure and restarts the service.
  Report(SERVICE_STOPPED, g_running->stopping.load() ? 0 : (status == 0 ? 1 : status));
}

}  // namespace

bool InstallService(const ServiceSpec& spec, std::string* error, std::string* warnings) {
  const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    *error = "the Service Control Manager refuses: " + LastErrorText() + " (run this as an administrator)";
    return false;
  }
  const std::wstring name = WideFromUtf8(spec.name);
  // Null for the account means LocalSystem. A name already registered makes the call fail, so an
  // existing service is not changed.
  const ScHandle service(CreateServiceW(manager.get(), name.c_str(), WideFromUtf8(spec.displayName).c_str(),
                                        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                        SERVICE_ERROR_NORMAL, WideFromUtf8(spec.commandLine).c_str(), nullptr, nullptr,
                                        nullptr, nullptr, nullptr));
  if (!service) {
    *error = "cannot install the service " + spec.name + ": " + LastErrorText();
    return false;
  }
  // The service exists from here on, so what fails below is a warning and the result stays true.
  warnings->clear();
  if (!RestartOnFailure(service.get(), spec.description))
    *warnings += "the service will not be restarted after a failure: " + LastErrorText() + "\n";
  if (!RegisterEventSource(spec.name, spec.messageFile))
    *warnings += "the event log will show the service's lines without their message file\n";
  return true;
}

bool UninstallService(const std::string& name, std::string* error, bool* late) {
  const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  // Without a manager the service is null too, so one check covers both failures and reports the
  // last error of the call that failed.
  const ScHandle service(manager ? OpenServiceW(manager.get(), WideFromUtf8(name).c_str(),
                                                SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)
                                 : nullptr);
  if (!service) {
    *error = "no service " + name + " to remove: " + LastErrorText();
    return false;
  }
  // A service that is not running refuses the stop request; *late is then false without a wait,
  // and the removal goes on.
  SERVICE_STATUS status{};
  *late = ControlService(service.get(), SERVICE_CONTROL_STOP, &status) && !WaitUntilStopped(service.get());
  if (!DeleteService(service.get())) {
    *error = "cannot remove the service " + name + ": " + LastErrorText();
    return false;
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventSourceKey(name).c_str());
  return true;
}

bool RunAsService(const std::string& name, ServiceRun run, std::string* error) {
  Running running;
  running.name = WideFromUtf8(name);
  running.run = std::move(run);
  g_running = &running;
  SERVICE_TABLE_ENTRYW table[] = {{running.name.data(), ServiceMain}, {nullptr, nullptr}};
  // Blocks until the service has stopped, which is why running can live on this stack. It fails at
  // once in a process the manager did not start.
  const bool ran = StartServiceCtrlDispatcherW(table);
  if (!ran) *error = LastErrorText();
  g_running = nullptr;
  return ran;
}

void LogServiceEvent(const std::string& name, ServiceEvent kind, const std::string& text) {
  const HANDLE source = RegisterEventSourceW(nullptr, WideFromUtf8(name).c_str());
  if (source == nullptr) return;
  const std::wstring line = WideFromUtf8(text);
  const wchar_t* strings[] = {line.c_str()};
  // The message with this id is just "%1", so the one string passed here becomes the whole text of
  // the event.
  ReportEventW(source, kind == ServiceEvent::kError ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0, kEventLine,
               nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

bool StandardErrorInto(const std::string& path) {
  std::FILE* file = _wfopen(WideFromUtf8(path).c_str(), L"a");
  if (file == nullptr) return false;
  // Descriptor 2 becomes a duplicate of the file's, so closing file below leaves it open.
  const bool ok = _dup2(_fileno(file), 2) == 0;
  std::fclose(file);
  // Code that asks Windows for the standard error handle, rather than the C runtime, gets the file
  // too.
  if (ok) SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
  // Unbuffered, so that lines written just before an abrupt end are not lost.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  return ok;
}

bool WorkInFolder(const std::string& path, std::string* error) {
  if (SetCurrentDirectoryW(WideFromUtf8(path).c_str())) return true;
  *error = LastErrorText();
  return false;
}

std::string MachineDataFolder() {
  PWSTR folder = nullptr;
  std::string path = "C:\\ProgramData";
  if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder) == S_OK) path = Utf8FromWide(folder);
  // Needed after a failure as well; a null pointer is accepted.
  CoTaskMemFree(folder);
  return path;
}

std::string QuotedArgument(const std::string& arg) {
  // An empty argument must be quoted, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t slashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes are special only before a quote: there each is doubled and one more escapes the
    // quote, so one backslash and a quote become three and a quote. Before other characters they
    // stay as they are.
    out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  return out.append(2 * slashes, '\\') + "\"";
}

// The file's DACL protected and granting SYSTEM and the administrators alone (full control).
bool WriteAdministratorsFile(const std::string& path, const std::string& bytes, std::string* error) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1, &sd,
                                                            nullptr)) {
    *error = "cannot make the access list of " + path + ": " + LastErrorText();
    return false;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  // Made anew, so that the access list given here is the file's, never an older one's.
  DeleteFileW(WideFromUtf8(path).c_str());
  // CREATE_NEW fails if the old file could not be deleted, rather than writing the bytes under its
  // access list. The descriptor is needed until this call has returned and is freed right after.
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(sd);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + path + ": " + LastErrorText();
    return false;
  }
  DWORD wrote = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) && wrote == bytes.size() &&
                  FlushFileBuffers(file);
  if (!ok) *error = "cannot write " + path + ": " + LastErrorText();
  CloseHandle(file);
  return ok;
}

}  // namespace tplat
