// The hub under the Windows Service Control Manager. The service runs as
// LocalSystem in its state folder (SAT.ini, the logs, the archive and the
// session numbers live there), and takes the activation code from a file in
// it that only SYSTEM and the administrators may read: never from its
// command line, which any user may see.
#include <windows.h>
#include <io.h>
#include <sddl.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hub/hub_http.h"
#include "hub/hub_run.h"
#include "hub/hub_service.h"
#include "tools/platform/platform_tools.h"
#include "tools/platform/win32/utf16_text.h"

namespace {

constexpr wchar_t kName[] = L"tavsat-hub";
constexpr wchar_t kDisplayName[] = L"TAVSAT Hub";
constexpr wchar_t kDescription[] = L"Serves the shop's SAT device to its tills over HTTP (tavsat-hub).";
constexpr char kCodeFile[] = "activation-code";
constexpr wchar_t kEventSource[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\tavsat-hub";
constexpr DWORD kHubLine = 1;  // the MessageId of hub_events.mc: "%1"

std::string LastError() {
  const DWORD code = GetLastError();
  std::string why = tplat::ErrorText(static_cast<long>(code));
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
    why.pop_back();
  return why + " (error " + std::to_string(code) + ")";
}

struct ScFree {
  void operator()(SC_HANDLE h) const { CloseServiceHandle(h); }
};
using ScHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ScFree>;

// %ProgramData%\TAVSAT\hub: where a service keeps what it writes.
std::string DefaultStateFolder() {
  PWSTR folder = nullptr;
  std::string path = "C:\\ProgramData";
  if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder) == S_OK) path = Utf8FromWide(folder);
  CoTaskMemFree(folder);
  return path + "\\TAVSAT\\hub";
}

// An argument as CommandLineToArgvW and the C runtime read it back.
std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t slashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  return out.append(2 * slashes, '\\') + "\"";
}

bool HasOption(const std::vector<std::string>& args, const char* name) {
  for (const std::string& a : args)
    if (a == name || a.rfind(std::string(name) + "=", 0) == 0) return true;
  return false;
}

// The code in STATE\activation-code, the file's DACL protected and granting
// SYSTEM and the administrators alone (full control).
bool WriteCodeFile(const std::string& path, const std::string& code, std::string* error) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1, &sd,
                                                            nullptr)) {
    *error = "cannot make the code file's access list: " + LastError();
    return false;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  // Made anew, so that the access list given here is the file's, never an older one's.
  DeleteFileW(WideFromUtf8(path).c_str());
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(sd);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + path + ": " + LastError();
    return false;
  }
  const std::string line = code + "\r\n";
  DWORD wrote = 0;
  const bool ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr) && wrote == line.size() &&
                  FlushFileBuffers(file);
  if (!ok) *error = "cannot write " + path + ": " + LastError();
  CloseHandle(file);
  return ok;
}

// Restart after 5 s, three times a day; a stop with an exit status other than
// 0 counts as a failure too. Said when the manager refuses.
void RestartOnFailure(SC_HANDLE service) {
  SC_ACTION actions[3] = {{SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}};
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = 24 * 60 * 60;
  failure.cActions = 3;
  failure.lpsaActions = actions;
  SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure) ||
      !ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag))
    std::fprintf(stderr, "tavsat-hub: the service will not be restarted after a failure: %s\n", LastError().c_str());
  SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription)};
  ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description);
}

// The event source, its messages in this program: the Event Viewer then
// shows each line as the hub wrote it. Said when the registry refuses.
void RegisterLogSource(const std::string& program) {
  HKEY key = nullptr;
  const std::wstring file = WideFromUtf8(program);
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  const bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSource, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
                      ERROR_SUCCESS &&
                  RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                                 static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
                  RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                 sizeof types) == ERROR_SUCCESS;
  if (key != nullptr) RegCloseKey(key);
  if (!ok) std::fprintf(stderr, "tavsat-hub: the event log will show the hub's lines without their message file\n");
}

// The hub's options after the service command, read as the hub reads its own.
std::optional<int> ReadServiceSettings(std::vector<std::string> args, HubSettings* settings) {
  args.insert(args.begin(), "tavsat-hub");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ReadSettings(static_cast<int>(argv.size()), argv.data(), settings);
}

int Install(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  if (!HasOption(args, "--state")) args.insert(args.end(), {"--state", DefaultStateFolder()});
  // The options as the service will read them: a mistake is said now, not in the event log later.
  HubSettings settings;
  if (const std::optional<int> status = ReadServiceSettings(args, &settings)) return *status;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::u8path(settings.stateDir), ec);
  if (ec) {
    std::fprintf(stderr, "tavsat-hub: cannot make the state folder %s: %s\n", settings.stateDir.c_str(), ec.message().c_str());
    return 1;
  }
  const char* code = std::getenv("TAVSAT_CODE");
  if (code != nullptr && code[0] != '\0' && !HasOption(args, "--code-file")) {
    const std::string file = settings.stateDir + "\\" + kCodeFile;
    std::string error;
    if (!WriteCodeFile(file, code, &error)) {
      std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
      return 1;
    }
    args.insert(args.end(), {"--code-file", file});
  }
  std::string command = Quoted(tplat::ProgramFile()) + " --service";
  for (const std::string& a : args) command += " " + Quoted(a);
  const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    std::fprintf(stderr, "tavsat-hub: the Service Control Manager refuses: %s (run this as an administrator)\n",
                 LastError().c_str());
    return 1;
  }
  const ScHandle service(CreateServiceW(manager.get(), kName, kDisplayName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                        SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, WideFromUtf8(command).c_str(), nullptr,
                                        nullptr, nullptr, nullptr, nullptr));
  if (!service) {
    std::fprintf(stderr, "tavsat-hub: cannot install the service %ls: %s\n", kName, LastError().c_str());
    return 1;
  }
  RestartOnFailure(service.get());
  RegisterLogSource(tplat::ProgramFile());
  std::printf("installed the service %ls (state folder %s); start it with: sc start %ls\n", kName,
              settings.stateDir.c_str(), kName);
  if (settings.activationCode.empty())
    std::printf("no activation code was given (TAVSAT_CODE when installing, or --code-file): calls that need one "
                "get the device's xx001\n");
  return 0;
}

bool WaitUntilStopped(SC_HANDLE service) {
  for (int i = 0; i < 300; ++i) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED) return true;
    Sleep(100);
  }
  return false;
}

int Uninstall() {
  const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const ScHandle service(manager ? OpenServiceW(manager.get(), kName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE) : nullptr);
  if (!service) {
    std::fprintf(stderr, "tavsat-hub: no service %ls to remove: %s\n", kName, LastError().c_str());
    return 1;
  }
  SERVICE_STATUS status{};
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status) && !WaitUntilStopped(service.get()))
    std::fprintf(stderr, "tavsat-hub: the service did not stop within 30 s; it is removed once it stops\n");
  if (!DeleteService(service.get())) {
    std::fprintf(stderr, "tavsat-hub: cannot remove the service %ls: %s\n", kName, LastError().c_str());
    return 1;
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEventSource);
  std::printf("removed the service %ls; its state folder stays\n", kName);
  return 0;
}

// What the running service shares with its control handler.
std::vector<std::string> g_args;
SERVICE_STATUS_HANDLE g_status = nullptr;
std::atomic<bool> g_stopping{false};

void Report(DWORD state, int exitStatus = 0) {
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  s.dwWin32ExitCode = exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  s.dwServiceSpecificExitCode = static_cast<DWORD>(exitStatus);
  s.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 30000;
  SetServiceStatus(g_status, &s);
}

// One line in the Application event log, under the service's name.
void EventLog(WORD type, const std::string& text) {
  const HANDLE source = RegisterEventSourceW(nullptr, kName);
  if (source == nullptr) return;
  const std::wstring line = WideFromUtf8(text);
  const wchar_t* strings[] = {line.c_str()};
  ReportEventW(source, type, 0, kHubLine, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

// Standard error appended to path: a service has no console, and what the
// hub says on it is the shop's first clue.
bool ErrorsInto(const std::string& path) {
  std::FILE* file = _wfopen(WideFromUtf8(path).c_str(), L"a");
  if (file == nullptr) return false;
  const bool ok = _dup2(_fileno(file), 2) == 0;
  std::fclose(file);
  if (ok) SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  return ok;
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN) return NO_ERROR;
  g_stopping.store(true);
  Report(SERVICE_STOP_PENDING);
  StopServing();
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  g_status = RegisterServiceCtrlHandlerExW(kName, Control, nullptr);
  if (g_status == nullptr) return;
  Report(SERVICE_START_PENDING);
  HubSettings settings;
  if (const std::optional<int> status = ReadServiceSettings(g_args, &settings)) {
    EventLog(EVENTLOG_ERROR_TYPE, "tavsat-hub: its options were refused (exit status " + std::to_string(*status) + ")");
    Report(SERVICE_STOPPED, *status);
    return;
  }
  // SAT.ini and the library's logs are relative to the working folder: the
  // state folder, which the service may write. What the hub says goes to hub.log there.
  const std::string log = settings.stateDir + "\\hub.log";
  if (!SetCurrentDirectoryW(WideFromUtf8(settings.stateDir).c_str()) || !ErrorsInto(log)) {
    EventLog(EVENTLOG_ERROR_TYPE, "tavsat-hub: cannot work in its state folder " + settings.stateDir + ": " + LastError());
    Report(SERVICE_STOPPED, 1);
    return;
  }
  Report(SERVICE_RUNNING);
  EventLog(EVENTLOG_INFORMATION_TYPE, "tavsat-hub started on port " + std::to_string(settings.port) + ", state folder " +
                                          settings.stateDir);
  const int status = RunHub(settings);
  if (status == 0)
    EventLog(EVENTLOG_INFORMATION_TYPE, "tavsat-hub stopped");
  else
    EventLog(EVENTLOG_ERROR_TYPE, "tavsat-hub ended with exit status " + std::to_string(status) + ": see " + log);
  Report(SERVICE_STOPPED, g_stopping.load() ? 0 : (status == 0 ? 1 : status));
}

int RunAsService(int argc, char** argv) {
  g_args.assign(argv + 2, argv + argc);
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kName), ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    std::fprintf(stderr, "tavsat-hub: --service is how the Service Control Manager starts the hub: %s\n",
                 LastError().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<int> ServiceCommand(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  if (std::strcmp(argv[1], "--install-service") == 0) return Install(std::vector<std::string>(argv + 2, argv + argc));
  if (std::strcmp(argv[1], "--uninstall-service") == 0) return Uninstall();
  if (std::strcmp(argv[1], "--service") == 0) return RunAsService(argc, argv);
  return std::nullopt;
}
