// The hub under the Windows Service Control Manager. The service runs as
// LocalSystem in its state folder (SAT.ini, the logs, the archive and the
// session numbers live there), and takes the activation code from a file in
// it that only SYSTEM and the administrators may read: never from its
// command line, which any user may see.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hub/hub_http.h"
#include "hub/hub_run.h"
#include "hub/hub_service.h"
#include "tools/platform/http_server.h"
#include "tools/platform/platform_tools.h"
#include "tools/platform/system_service.h"

namespace {

constexpr char kName[] = "tavsat-hub";
constexpr char kCodeFile[] = "activation-code";

// %ProgramData%\TAVSAT\hub: where a service keeps what it writes.
std::string DefaultStateFolder() { return tplat::MachineDataFolder() + "\\TAVSAT\\hub"; }

bool HasOption(const std::vector<std::string>& args, const char* name) {
  for (const std::string& a : args)
    if (a == name || a.rfind(std::string(name) + "=", 0) == 0) return true;
  return false;
}

// The hub's options after the service command, read as the hub reads its own.
std::optional<int> ReadServiceSettings(std::vector<std::string> args, HubSettings* settings) {
  args.insert(args.begin(), kName);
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
  std::string error, warnings;
  const char* code = std::getenv("TAVSAT_CODE");
  if (code != nullptr && code[0] != '\0' && !HasOption(args, "--code-file")) {
    const std::string file = settings.stateDir + "\\" + kCodeFile;
    if (!tplat::WriteAdministratorsFile(file, std::string(code) + "\r\n", &error)) {
      std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
      return 1;
    }
    args.insert(args.end(), {"--code-file", file});
  }
  std::string command = tplat::QuotedArgument(tplat::ProgramFile()) + " --service";
  for (const std::string& a : args) command += " " + tplat::QuotedArgument(a);
  const tplat::ServiceSpec spec{kName, "TAVSAT Hub", "Serves the shop's SAT device to its tills over HTTP (tavsat-hub).",
                                command, tplat::ProgramFile()};
  if (!tplat::InstallService(spec, &error, &warnings)) {
    std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
    return 1;
  }
  for (std::size_t at = 0, end; (end = warnings.find('\n', at)) != std::string::npos; at = end + 1)
    std::fprintf(stderr, "tavsat-hub: %s\n", warnings.substr(at, end - at).c_str());
  std::printf("installed the service %s (state folder %s); start it with: sc start %s\n", kName,
              settings.stateDir.c_str(), kName);
  if (settings.activationCode.empty())
    std::printf("no activation code was given (TAVSAT_CODE when installing, or --code-file): calls that need one "
                "get the device's xx001\n");
  return 0;
}

int Uninstall() {
  std::string error;
  bool late = false;
  const bool removed = tplat::UninstallService(kName, &error, &late);
  if (late) std::fprintf(stderr, "tavsat-hub: the service did not stop within 30 s; it is removed once it stops\n");
  if (!removed) {
    std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
    return 1;
  }
  std::printf("removed the service %s; its state folder stays\n", kName);
  return 0;
}

void Say(tplat::ServiceEvent kind, const std::string& text) { tplat::LogServiceEvent(kName, kind, text); }

// The hub as the manager runs it; its exit status.
int Serve(const std::vector<std::string>& args, const std::function<void()>& running) {
  using tplat::ServiceEvent;
  HubSettings settings;
  if (const std::optional<int> status = ReadServiceSettings(args, &settings)) {
    Say(ServiceEvent::kError, "tavsat-hub: its options were refused (exit status " + std::to_string(*status) + ")");
    return *status;
  }
  // SAT.ini and the library's logs are relative to the working folder: the
  // state folder, which the service may write. What the hub says goes to hub.log there.
  const std::string log = settings.stateDir + "\\hub.log";
  std::string why;
  if (!tplat::WorkInFolder(settings.stateDir, &why) || !tplat::StandardErrorInto(log)) {
    Say(ServiceEvent::kError, "tavsat-hub: cannot work in its state folder " + settings.stateDir + ": " + why);
    return 1;
  }
  running();
  Say(ServiceEvent::kInformation,
      "tavsat-hub started on port " + std::to_string(settings.port) + ", state folder " + settings.stateDir);
  const int status = RunHub(settings);
  if (status == 0)
    Say(ServiceEvent::kInformation, "tavsat-hub stopped");
  else
    Say(ServiceEvent::kError, "tavsat-hub ended with exit status " + std::to_string(status) + ": see " + log);
  return status;
}

int RunAsService(int argc, char** argv) {
  const std::vector<std::string> args(argv + 2, argv + argc);
  std::string why;
  if (!tplat::RunAsService(kName, {[&](const std::function<void()>& running) { return Serve(args, running); }, tplat::StopServing},
                           &why)) {
    std::fprintf(stderr, "tavsat-hub: --service is how the Service Control Manager starts the hub: %s\n", why.c_str());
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
