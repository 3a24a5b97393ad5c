#include "hub/hub_settings.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "lib/core/options.h"
#include "lib/core/sat_functions.h"
#include "lib/receipt/receipt_choices.h"
#include "hub/request_gate.h"
#include "hub/startup_file.h"

namespace {

// A whole number from lo to hi, every character a digit.
bool InRange(const std::string& text, long lo, long hi) {
  // Nine digits at most keep the value inside a 32-bit long, so strtol cannot overflow. A sign, a
  // space or an empty text is refused; leading zeros pass, 007 being 7.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  return v >= lo && v <= hi;
}

// TAVSAT_CODE comes over the config's activation_code.
void CodeFromEnvironment(HubSettings* s) {
  // An empty variable counts as unset and leaves the code already there.
  if (const char* code = std::getenv("TAVSAT_CODE"); code != nullptr && code[0] != '\0') s->activationCode = code;
}

// The activation code as the first line of a file: where a service keeps it,
// readable by its account alone, never on a command line.
bool ReadCodeFile(const std::string& path, HubSettings* s, std::string* error) {
  std::string text;
  if (!ReadStartupFile(path, &text, error)) return false;
  // Both line endings are cut: 12345678\r\n gives 12345678, and a file without a line end is taken
  // whole. Spaces stay part of the code, and a blank first line is refused even if a code follows.
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text.empty()) {
    *error = path + " holds no activation code on its first line";
    return false;
  }
  // Set only once the file has passed, so a failed read leaves the earlier code in place.
  s->activationCode = text;
  return true;
}

// What is kept is the form ReadOrigin gives back, not the text as typed. Origins add up: those of
// the config stay when options bring more.
bool AddOrigin(const std::string& text, HubSettings* s, std::string* error) {
  std::string origin;
  if (!ReadOrigin(text, &origin)) {
    *error = "an allowed origin is scheme://host[:port] exactly as the browser sends it (never *), not " + text;
    return false;
  }
  s->allowOrigins.push_back(origin);
  return true;
}

// A key left out keeps the value s came with, and an unknown key is ignored. On false, the keys
// read before the mistake are already in s, so the caller must give up rather than go on with it.
bool ReadConfig(const std::string& path, HubSettings* s, std::string* error) {
  std::string text;
  if (!ReadStartupFile(path, &text, error)) return false;
  // With exceptions off, broken JSON comes back as a discarded value, which is not an object
  // either: the one test below refuses both.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) {
    *error = path + " is not a JSON object";
    return false;
  }
  // Each get throws when the member has another JSON type, such as a port written as a string; the
  // catch turns that into a refusal naming the file.
  try {
    if (j.contains("activation_code")) s->activationCode = j["activation_code"].get<std::string>();
    // After activation_code, so that the file's code wins when the config gives both.
    if (j.contains("code_file") && !ReadCodeFile(j["code_file"].get<std::string>(), s, error)) return false;
    if (j.contains("listen")) s->listen = j["listen"].get<std::string>();
    if (j.contains("port")) s->port = j["port"].get<int>();
    if (j.contains("token_file")) s->tokenFile = j["token_file"].get<std::string>();
    if (j.contains("allow_admin")) s->allowAdmin = j["allow_admin"].get<bool>();
    if (j.contains("state_dir")) s->stateDir = j["state_dir"].get<std::string>();
    if (j.contains("archive_dir")) s->archiveDir = j["archive_dir"].get<std::string>();
    if (j.contains("library")) s->library.path = j["library"].get<std::string>();
    if (j.contains("convention")) s->library.convention = j["convention"].get<std::string>();
    if (j.contains("print")) s->print.destination = j["print"].get<std::string>();
    if (j.contains("print_status")) s->print.askStatus = j["print_status"].get<bool>();
    if (j.contains("vault")) s->vault = j["vault"].get<std::string>();
    if (j.contains("queue_limit")) s->queueLimit = j["queue_limit"].get<std::size_t>();
    if (j.contains("certificate")) s->certificate = j["certificate"].get<std::string>();
    if (j.contains("private_key")) s->privateKey = j["private_key"].get<std::string>();
    // Replaces the list, where allow_origins appends to its own. No --allow-host name is lost, as
    // those are added after the config is read.
    if (j.contains("allow_hosts")) s->allowHosts = j["allow_hosts"].get<std::vector<std::string>>();
    if (j.contains("allow_origins"))
      for (const std::string& o : j["allow_origins"].get<std::vector<std::string>>())
        if (!AddOrigin(o, s, error)) return false;
  } catch (const nlohmann::json::exception& e) {
    *error = path + ": " + e.what();
    return false;
  }
  // The config's numbers do not pass through Bounded, so their limits are checked here. Port 0 is
  // allowed and asks for a free port.
  if (s->port < 0 || s->port > 65535 || s->queueLimit < 1) {
    *error = path + ": port must be 0-65535 and queue_limit at least 1";
    return false;
  }
  return true;
}

}  // namespace

// Worked out from the final settings, so the archive follows --state unless it has a folder of its
// own: a stateDir of /srv/hub gives /srv/hub/cupons.
std::string ArchiveFolder(const HubSettings& s) {
  return s.archiveDir.empty() ? (std::filesystem::path(s.stateDir) / "cupons").string() : s.archiveDir;
}

bool IsLoopback(const std::string& a) { return a == "127.0.0.1" || a == "::1" || a == "localhost"; }

namespace {

constexpr char kUsage[] =
    "usage: tavsat-hub [--config FILE] [--listen ADDRESS] [--port N] [--state DIR] [--archive DIR]\n"
    "                  [--library PATH [--convention stdcall|cdecl]] [--print DEST [--print-status]]\n"
    "                  [--vault CONNINFO]\n"
    "                  [--token-file FILE] [--code-file FILE]\n"
    "                  [--allow-admin] [--queue-limit N] [--certificate FILE --private-key FILE]\n"
    "                  [--allow-origin ORIGIN]... [--allow-host NAME]...\n"
    "       tavsat-hub --install-service [options] | --uninstall-service     (Windows)\n"
    "       tavsat-hub --help | --version\n"
    "  Serves the SAT device of this folder's SAT.ini to the tills over HTTP, one call at a\n"
    "  time: POST /hub/v1/<function in lower case> (form fields, the existing hub's interface),\n"
    "  POST /v1/<Function> (JSON), and a status page at /. Tills send numero_caixa (0-999);\n"
    "  the hub holds the activation code (TAVSAT_CODE, --code-file, or activation_code in the\n"
    "  config) and numbers the sessions, each till in its own range, kept in DIR across\n"
    "  restarts. Every sale's and cancellation's reply is kept in the archive folder before it\n"
    "  goes to the till (tavsat-cli archive export --from reads it), whichever SAT library the\n"
    "  hub calls. On Windows the hub may run as a service (--install-service).";

// A whole number option from lo to hi, every character a digit; range says
// so in its refusal ("0-65535").
void Bounded(CLI::App& app, const std::string& name, long lo, long hi, const std::string& range,
             const std::string& what, std::function<void(long)> take) {
  // Captured by copy, since the check runs during ParseOptions, long after Bounded has returned. A
  // non-empty result is the refusal's text, and take is reached only with a number in range.
  AddCheckedOption(app, name, what, "N", [=](const std::string& text) {
    if (!InRange(text, lo, hi)) return name + " takes " + range + ", not " + text;
    take(std::strtol(text.c_str(), nullptr, 10));
    return std::string();
  });
}

}  // namespace

std::optional<int> ReadSettings(int argc, char** argv, HubSettings* s) {
  CLI::App app{"", "tavsat-hub"};
  StandardOptions(app, kUsage, "Exit status: 0 stopped by SIGINT or SIGTERM, 1 could not start, 64 usage error.");
  // The file first, then TAVSAT_CODE, then the options over both.
  std::string config;
  app.add_option("--config", config,
                 "JSON: activation_code, code_file, listen, port, token_file, allow_admin, state_dir, archive_dir, library, "
                 "convention, print, print_status, vault, queue_limit, certificate, private_key, allow_origins, allow_hosts; "
                 "options override it")
      ->type_name("FILE")
      ->trigger_on_parse()
      ->each([s](const std::string& path) {
        std::string error;
        if (!ReadConfig(path, s, &error)) throw CLI::ValidationError(error);
        CodeFromEnvironment(s);
      });
  app.add_option_function<std::string>(
         "--code-file",
         [s](const std::string& path) {
           std::string error;
           if (!ReadCodeFile(path, s, &error)) throw CLI::ValidationError(error);
         },
         "the activation code from the first line of FILE (over TAVSAT_CODE)")
      ->type_name("FILE");
  app.add_option("--listen", s->listen, "default 127.0.0.1; any other address needs --token-file")->type_name("ADDRESS");
  Bounded(app, "--port", 0, 65535, "0-65535", "default 5000; 0 takes a free port (the ready line names it)",
          [s](long v) { s->port = static_cast<int>(v); });
  app.add_option("--state", s->stateDir, "session numbers and audit.log (default /var/lib/tavsat-hub)")->type_name("DIR");
  app.add_option("--archive", s->archiveDir,
                 "every sale's and cancellation's reply kept here before it goes to the till, as the library keeps "
                 "them (default STATE/cupons)")
      ->type_name("DIR");
  AddLibraryOptions(app, &s->library);
  app.add_option("--print", s->print.destination,
                 "print each sale's and cancellation's receipt (ESC/POS) once its reply is the till's: "
                 "tcp://HOST[:PORT] or a device path; what the printer does not take is kept in STATE/receipts-kept")
      ->type_name("DEST");
  app.add_flag("--print-status", s->print.askStatus, "ask the printer its status before each receipt");
  app.add_option("--vault", s->vault,
                 "send every coupon on to tavsat-vault, at this PostgreSQL connection string: queued in STATE/vault-queue "
                 "until the database takes it (a password is better in ~/.pgpass or the config than here)")
      ->type_name("CONNINFO");
  AddChoice(app, "--paper", "P", kPapers, &s->print.paperMm, "the printer's paper: 80mm (default) or 58mm");
  AddChoice(app, "--codepage", "C", kCodepages, &s->print.codepage,
            "the printer's code page: cp860 (default), cp850, cp1252 or utf8");
  app.add_option("--token-file", s->tokenFile,
                 "lines \"<numero_caixa> <token>\": each till sends its token as Authorization: Bearer <token>")
      ->type_name("FILE");
  app.add_flag("--allow-admin", s->allowAdmin, "also serve " + AdminFunctionNames());
  Bounded(app, "--queue-limit", 1, 100000, "a number from 1 to 100000", "calls that may wait for the device (default 64; then 503)",
          [s](long v) { s->queueLimit = static_cast<std::size_t>(v); });
  CLI::Option* certificate =
      app.add_option("--certificate", s->certificate,
                     "HTTPS with this certificate (PEM; on Windows the system binds it to the port: netsh http add "
                     "sslcert)")
          ->type_name("FILE");
  CLI::Option* key = app.add_option("--private-key", s->privateKey, "the certificate's private key (PEM)")->type_name("FILE");
  certificate->needs(key);
  key->needs(certificate);
  app.add_option_function<std::vector<std::string>>(
         "--allow-origin",
         [s](const std::vector<std::string>& origins) {
           std::string error;
           for (const std::string& o : origins)
             if (!AddOrigin(o, s, &error)) throw CLI::ValidationError(error);
         },
         "a web page that may call the hub (CORS), as scheme://host[:port]; a request from any other page (its "
         "Origin header) is refused (403); repeatable")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("ORIGIN");
  app.add_option_function<std::vector<std::string>>(
         "--allow-host",
         [s](const std::vector<std::string>& names) { s->allowHosts.insert(s->allowHosts.end(), names.begin(), names.end()); },
         "a Host name served beside this machine's own names and address (any other gets 421: a page's name that "
         "resolves here is no till); repeatable")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("NAME");
  CodeFromEnvironment(s);
  if (const int status = ParseOptions(app, argc, argv); status >= 0) return status;
  // A connection string may hold a password: out of the process's command line.
  HideOptionValue(argc, argv, "--vault");
  if (!IsLoopback(s->listen) && s->tokenFile.empty())
    return UsageError(app, "listening on " + s->listen +
                               " reaches beyond this machine: give each till a token (--token-file), or listen on "
                               "127.0.0.1");
  return std::nullopt;
}
