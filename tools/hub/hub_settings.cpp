#include "hub/hub_settings.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "hub/request_gate.h"
#include "hub/startup_file.h"

namespace {

// A whole number from lo to hi, every character a digit.
bool Number(const std::string& text, long lo, long hi, long* v) {
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  *v = std::strtol(text.c_str(), nullptr, 10);
  return *v >= lo && *v <= hi;
}

bool AddOrigin(const std::string& text, HubSettings* s, std::string* error) {
  std::string origin;
  if (!ReadOrigin(text, &origin)) {
    *error = "an allowed origin is scheme://host[:port] exactly as the browser sends it (never *), not " + text;
    return false;
  }
  s->allowOrigins.push_back(origin);
  return true;
}

bool ReadConfig(const std::string& path, HubSettings* s, std::string* error) {
  std::string text;
  if (!ReadStartupFile(path, &text, error)) return false;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) {
    *error = path + " is not a JSON object";
    return false;
  }
  try {
    if (j.contains("activation_code")) s->activationCode = j["activation_code"].get<std::string>();
    if (j.contains("listen")) s->listen = j["listen"].get<std::string>();
    if (j.contains("port")) s->port = j["port"].get<int>();
    if (j.contains("token_file")) s->tokenFile = j["token_file"].get<std::string>();
    if (j.contains("allow_admin")) s->allowAdmin = j["allow_admin"].get<bool>();
    if (j.contains("state_dir")) s->stateDir = j["state_dir"].get<std::string>();
    if (j.contains("queue_limit")) s->queueLimit = j["queue_limit"].get<std::size_t>();
    if (j.contains("certificate")) s->certificate = j["certificate"].get<std::string>();
    if (j.contains("private_key")) s->privateKey = j["private_key"].get<std::string>();
    if (j.contains("allow_hosts")) s->allowHosts = j["allow_hosts"].get<std::vector<std::string>>();
    if (j.contains("allow_origins"))
      for (const std::string& o : j["allow_origins"].get<std::vector<std::string>>())
        if (!AddOrigin(o, s, error)) return false;
  } catch (const nlohmann::json::exception& e) {
    *error = path + ": " + e.what();
    return false;
  }
  if (s->port < 0 || s->port > 65535 || s->queueLimit < 1) {
    *error = path + ": port must be 0-65535 and queue_limit at least 1";
    return false;
  }
  return true;
}

}  // namespace

void HubHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: tavsat-hub [--config FILE] [--listen ADDRESS] [--port N] [--state DIR] [--token-file FILE]\n"
               "                  [--allow-admin] [--queue-limit N] [--certificate FILE --private-key FILE]\n"
               "                  [--allow-origin ORIGIN]... [--allow-host NAME]...\n"
               "       tavsat-hub --help | --version\n"
               "  Serves the SAT device of this folder's SAT.ini to the tills over HTTP, one call at a\n"
               "  time: POST /hub/v1/<function in lower case> (form fields, the existing hub's interface),\n"
               "  POST /v1/<Function> (JSON), and a status page at /. Tills send numero_caixa (0-999);\n"
               "  the hub holds the activation code (TAVSAT_CODE, or activation_code in the config) and\n"
               "  numbers the sessions, each till in its own range, kept in DIR across restarts.\n"
               "  --config FILE       JSON: activation_code, listen, port, token_file, allow_admin,\n"
               "                      state_dir, queue_limit, certificate, private_key, allow_origins,\n"
               "                      allow_hosts; options override it\n"
               "  --listen ADDRESS    default 127.0.0.1; any other address needs --token-file\n"
               "  --port N            default 5000; 0 takes a free port (the ready line names it)\n"
               "  --state DIR         session numbers and audit.log (default /var/lib/tavsat-hub)\n"
               "  --token-file FILE   lines \"<numero_caixa> <token>\": each till sends its token as\n"
               "                      Authorization: Bearer <token>\n"
               "  --allow-admin       also serve AtivarSAT, BloquearSAT, TrocarCodigoDeAtivacao,\n"
               "                      AtualizarSoftwareSAT and ConfigurarInterfaceDeRede\n"
               "  --queue-limit N     calls that may wait for the device (default 64; then 503)\n"
               "  --certificate FILE --private-key FILE   HTTPS with this certificate (PEM; on Windows\n"
               "                      the system binds it to the port: netsh http add sslcert)\n"
               "  --allow-origin ORIGIN  a web page that may call the hub (CORS), as scheme://host[:port];\n"
               "                      a request from any other page (its Origin header) is refused (403)\n"
               "  --allow-host NAME   a Host name served beside this machine's own names and address\n"
               "                      (any other gets 421: a page's name that resolves here is no till)\n"
               "  Exit status: 0 stopped by SIGINT or SIGTERM, 1 could not start, 64 usage error.\n");
}

bool IsLoopback(const std::string& a) { return a == "127.0.0.1" || a == "::1" || a == "localhost"; }

SettingsRead ReadSettings(int argc, char** argv, HubSettings* s, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return SettingsRead::kHelp;
    if (a == "--version") return SettingsRead::kVersion;
    if (a == "--config" && i + 1 < argc && !ReadConfig(argv[i + 1], s, error)) return SettingsRead::kUsage;
  }
  if (const char* code = std::getenv("TAVSAT_CODE"); code != nullptr && code[0] != '\0') s->activationCode = code;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool valued = i + 1 < argc;
    if (a == "--allow-admin") s->allowAdmin = true;
    else if (!valued) { *error = "unknown option or missing value: " + a; return SettingsRead::kUsage; }
    else if (a == "--config") ++i;
    else if (a == "--listen") s->listen = argv[++i];
    else if (a == "--state") s->stateDir = argv[++i];
    else if (a == "--token-file") s->tokenFile = argv[++i];
    else if (a == "--certificate") s->certificate = argv[++i];
    else if (a == "--private-key") s->privateKey = argv[++i];
    else if (a == "--allow-host") s->allowHosts.push_back(argv[++i]);
    else if (a == "--allow-origin") {
      if (!AddOrigin(argv[++i], s, error)) return SettingsRead::kUsage;
    } else if (a == "--port") {
      long v = 0;
      if (!Number(argv[++i], 0, 65535, &v)) { *error = std::string("--port takes 0-65535, not ") + argv[i]; return SettingsRead::kUsage; }
      s->port = static_cast<int>(v);
    } else if (a == "--queue-limit") {
      long v = 0;
      if (!Number(argv[++i], 1, 100000, &v)) {
        *error = std::string("--queue-limit takes a number from 1 to 100000, not ") + argv[i];
        return SettingsRead::kUsage;
      }
      s->queueLimit = static_cast<std::size_t>(v);
    } else {
      *error = "unknown option " + a;
      return SettingsRead::kUsage;
    }
  }
  if (s->certificate.empty() != s->privateKey.empty()) {
    *error = "--certificate and --private-key go together";
    return SettingsRead::kUsage;
  }
  return SettingsRead::kRun;
}
