// tavsat-emu --port NAME [options]: serves a SAT device on a serial line
// until SIGINT or SIGTERM (Ctrl+C on Windows).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/options.h"
#include "emulator/emulator.h"
#include "emulator/signer.h"
#include "emulator/validation.h"

namespace {

// Turns the command line into one emulated device and serves it until termination is requested.
// The option functions register callbacks that write into a single Options object while CLI11
// parses; the clock options are the exception and set the process-wide clock offset at once. After
// parsing, main loads or creates the state, lays the command-line overrides on top, opens the port
// and hands device and faults to Serve. The tables of quirks and shop fields drive both the
// parsing and the help text, so a new entry appears in both.
struct QuirkName {
  const char* name;
  bool Quirks::*flag;
  const char* what;
};
constexpr QuirkName kQuirks[] = {
    {"empty-dh-cfe", &Quirks::emptyDhCfe, "DH_CFE empty in ConsultarStatusOperacional"},
    {"cfe-prefix", &Quirks::cfePrefix, "the access key handed out as Cfe... instead of CFe..."},
    {"no-lista-final", &Quirks::noListaFinal, "ConsultarStatusOperacional without LISTA_FINAL (27 fields)"},
    {"no-cancel-detail", &Quirks::noCancelDetail, "cancellation replies without the CCCC field"},
    {"busy-detail", &Quirks::busyDetail, "busy replies of every function with a CCCC field (six fields)"},
};

// Takes one name per round up to the next comma. Flags set before an unknown name stay set. A
// trailing comma is accepted, but an empty item in the middle, as in "a,,b", counts as an unknown
// name and leaves *bad empty.
bool ParseQuirks(std::string_view list, Quirks* quirks, std::string* bad) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    bool known = false;
    // The single '=' is meant: it switches the flag on through the member pointer and yields true
    // for known.
    for (const QuirkName& q : kQuirks)
      if (name == q.name) known = (quirks->*q.flag = true);
    if (!known) {
      *bad = std::string(name);
      return false;
    }
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return true;
}

// Pads each name to a column of 19 characters: "cfe-prefix" has 10 and gets 9 spaces. A name
// longer than 19 would wrap the unsigned subtraction and make the string constructor throw, so
// widen the column before adding one.
std::string QuirksHelp() {
  std::string out;
  for (const QuirkName& q : kQuirks) out += "    " + std::string(q.name) + std::string(19 - std::strlen(q.name), ' ') + q.what + "\n";
  return out;
}

std::string ShopFieldNames() {
  std::string names;
  for (const ShopField& f : kShopFields) names += (names.empty() ? "" : ", ") + std::string(f.name);
  return names;
}

// The defaults are read from a fresh Shop, so the help shows the built-in values whatever --shop
// has set. Names must fit the column of 9 characters; "xBairro" with 7 gets 2 spaces.
std::string ShopFieldsHelp() {
  std::string out;
  for (const ShopField& f : kShopFields)
    out += "    " + std::string(f.name) + std::string(9 - std::strlen(f.name), ' ') + "(default \"" + (Shop{}.*f.field) + "\")\n";
  return out;
}

constexpr char kUsage[] =
    "usage: tavsat-emu --port NAME [options]   (or --com N for --port COMN)\n"
    "       tavsat-emu --help | --version | --certificate\n"
    "  Serves a SAT device on the serial line NAME. On Linux it is a pseudo-terminal\n"
    "  published as NAME (COMn) in the port folder ($TAVSAT_PORTS_DIR); on Windows the\n"
    "  port NAME itself, such as one end of a virtual COM pair (COM8, CNCB0).\n"
    "  Prints \"NAME PATH\" once ready; stops on SIGINT or SIGTERM (Ctrl+C).\n"
    "  Every CF-e it issues carries an XML signature by the device's own key, taken when it\n"
    "  is activated and certified by the emulator's test certification authority (made\n"
    "  when it was built); --certificate prints that authority's certificate (PEM), which\n"
    "  a verifier of the tests trusts.";

std::string Footer() {
  return "quirks (--quirks LIST, comma-separated):\n" + QuirksHelp() +
         "shop fields (--shop FIELD=VALUE; an empty VALUE leaves one out), in every CF-e's issuer:\n" +
         ShopFieldsHelp() +
         "rules: sales are checked under Simples Nacional; a session number that repeats one of\n"
         "the last 100 gets xx097; only the last sale is cancelled, within 30 minutes, once.\n"
         "rejection codes (06010 and 07007 replies, and TesteFimAFim's 09099):\n" + RejectionHelp() +
         "Exit status: 0 stopped by SIGINT or SIGTERM, 1 could not start (its state file or its port),\n"
         "64 usage error.";
}

// Splits at the first '=': "IE=123" compares its first two characters with each name and stores
// "123", and "IE=" stores an empty value. Without an '=' the whole text is compared, so a bare
// "IE" would match by name; the npos test refuses it. Names are case-sensitive.
bool SetShopField(const std::string& setting, Shop* shop) {
  const size_t eq = setting.find('=');
  for (const ShopField& f : kShopFields)
    if (setting.compare(0, eq, f.name) == 0 && eq != std::string::npos) {
      shop->*f.field = setting.substr(eq + 1);
      return true;
    }
  return false;
}

// Clamps at the top only, so where long has 64 bits 3000000000 becomes 2147483647 instead of
// wrapping. Negative values pass through; keeping them out is up to the caller.
int Int(long v) { return static_cast<int>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v); }

// The option callbacks keep references and pointers into this object, so it must stay in place
// until parsing is over. The initial values are the defaults of options that are not given.
struct Options {
  Faults faults;
  Habits habits;
  std::string port;
  std::string link;
  std::string statePath;
  std::string lastContact;  // AAAAMMDDHHMMSS, when given
  bool certificate = false;
  bool verbose = false;
  bool activated = false;
  std::string cnpj = kSampleShopCnpj;
  std::string code = "12345678";
};

// The take callback stores the value and returns an empty string, or returns the message that
// tells why it refuses the value.
void Checked(CLI::App& app, const std::string& name, const std::string& what, const char* type, const char* group,
             std::function<std::string(const std::string&)> take) {
  AddCheckedOption(app, name, what, type, std::move(take))->group(group);
}

// A count or a time in milliseconds: 0 or more, kept within an int.
void Count(CLI::App& app, const std::string& name, const std::string& what, const char* group,
           std::function<void(long)> take, const char* type = "N") {
  // Name and take are captured by value because the callback runs during parsing, long after this
  // function has returned.
  Checked(app, name, what, type, group, [name, take](const std::string& v) {
    long n = 0;
    if (!WholeNumber(v, &n)) return name + " needs a number";
    take(n);
    return std::string();
  });
}

// The pointer is written during parsing, so its target must still exist then. Larger numbers are
// clamped by Int rather than refused.
void Count(CLI::App& app, const std::string& name, int* into, const std::string& what, const char* group,
           const char* type = "N") {
  Count(app, name, what, group, [into](long v) { *into = Int(v); }, type);
}

void AddDeviceOptions(CLI::App& app, Options& o) {
  app.add_option("--port", o.port, "the serial line to serve")->type_name("NAME");
  Count(app, "--com", "the same as --port COMN", "Options", [&o](long n) { o.port = "COM" + std::to_string(n); });
  app.add_option("--state", o.statePath, "keep the device's state in FILE (created when missing)")->type_name("FILE");
  app.add_option("--link", o.link, "(Linux) also a symbolic link PATH to the pty, for SerialPortLinux=PATH")
      ->type_name("PATH");
  app.add_flag("--certificate", o.certificate, "print the certificate of the devices' test authority (PEM) and exit");
  app.add_flag("-v,--verbose", o.verbose, "print a line for each command: its time, name, session and reply code");
  app.add_flag("--activated", o.activated,
               "start activated by --cnpj with --code, and associated with the samples' software house "
               "(" + std::string(kSampleSoftwareHouseCnpj) + ") and signature");
  Checked(app, "--cnpj", "the shop's CNPJ for --activated (default " + std::string(kSampleShopCnpj) + ")", "CNPJ",
          "Options", [&o](const std::string& v) {
            o.cnpj = v;
            return ValidCnpj(v) ? "" : "--cnpj needs a valid CNPJ of 14 digits, not " + v;
          });
  Checked(app, "--code", "the activation code for --activated (default 12345678)", "CODE", "Options",
          [&o](const std::string& v) {
            o.code = v;
            return v.size() >= 8 && v.size() <= 32 ? "" : std::string("--code needs 8 to 32 characters");
          });
}

void AddHabits(CLI::App& app, Options& o) {
  // A reference into o, so the callbacks that capture h by reference reach o.habits itself and
  // remain valid after this function returns.
  Habits& h = o.habits;
  constexpr const char* kReal = "behaviour of real devices";
  Count(app, "--busy", &h.busyCommands, "answer the next N commands as busy (xx098)", kReal);
  Count(app, "--busy-for", &h.busyAfterSaleMs, "stay busy for MS after each sale", kReal, "MS");
  app.add_flag("--stale-reply", h.staleReply, "send the previous session's reply frame before each reply")->group(kReal);
  app.add_flag("--crlf-base64", h.crlfBase64, "break the Base64 of documents and logs into CR LF lines")->group(kReal);
  Checked(app, "--encoding", "message texts in utf-8 (the default) or cp1252", "NAME", kReal, [&h](const std::string& e) {
    // Any name but cp1252 resets the flag, so utf-8 turns it off explicitly; the next line then
    // refuses names that are neither.
    h.cp1252 = e == "cp1252";
    return e == "cp1252" || e == "utf-8" ? "" : "--encoding takes utf-8 or cp1252, not " + e;
  });
  Checked(app, "--quirks", "comma-separated quirks, from the list below", "LIST", kReal, [&h](const std::string& list) {
    std::string bad;
    return ParseQuirks(list, &h.quirks, &bad) ? "" : "unknown quirk " + bad;
  });
  // SetClock turns the time into an offset during parsing, and the clock runs on from there: with
  // the machine at 12:00:00, a clock of 13:00:00 the same day gives 3600 seconds. This and
  // --clock-offset overwrite the same offset, so they do not add up.
  Checked(app, "--clock", "the device clock's local time at start", "\"YYYY-MM-DD HH:MM:SS\"", kReal,
          [](const std::string& when) {
            return SetClock(when) ? "" : "--clock needs a local time \"YYYY-MM-DD HH:MM:SS\", not \"" + when + "\"";
          });
  Checked(app, "--clock-offset", "the device clock S seconds ahead of the machine's (negative: behind)", "S", kReal,
          [](const std::string& v) {
            long s = 0;
            if (!WholeNumber(v, &s, true)) return std::string("--clock-offset needs a number");
            SetClockOffset(s);
            return std::string();
          });
  Count(app, "--pending", &h.pendingCoupons,
        "the last N coupons wait to be sent to the tax office (LISTA_INICIAL and LISTA_FINAL name the first and "
        "the last); TesteFimAFim sends them", kReal);
  Checked(app, "--last-contact", "the last contact with the tax office (DH_ULTIMA)", "\"YYYY-MM-DD HH:MM:SS\"", kReal,
          [&o](const std::string& when) {
            // Converted at once to a 14-digit stamp, 2030-01-02 08:30:00 becoming 20300102083000.
            // It waits in Options because the state file, loaded later, would replace it in the
            // device state.
            return StampOfLocal(when, &o.lastContact)
                       ? ""
                       : "--last-contact needs a local time \"YYYY-MM-DD HH:MM:SS\", not \"" + when + "\"";
          });
  Checked(app, "--cert-expiry", "the expiry of the device's certificate (CERT_VENCIMENTO)", "YYYYMMDD", kReal,
          [&h](const std::string& day) {
            h.certExpiry = day;
            std::int64_t at = 0;
            // Midnight is appended to make a full stamp, 20300101 becoming 20300101000000, so that
            // StampSeconds can do the range checks on month and day. The moment in at is not used.
            return day.size() == 8 && StampSeconds(day + "000000", &at) ? "" : "--cert-expiry needs a date YYYYMMDD, not " + day;
          });
  app.add_option_function<std::vector<std::string>>(
         "--shop",
         [&h](const std::vector<std::string>& settings) {
           // Settings apply in the order given, so a later one for the same field wins. The first
           // bad one throws, which CLI11 treats as a parse error.
           for (const std::string& setting : settings)
             if (!SetShopField(setting, &h.shop))
               throw CLI::ValidationError("--shop takes FIELD=VALUE with FIELD one of " + ShopFieldNames() + ", not " +
                                          setting);
         },
         "a field of the shop in the device's parametrization (fields below); repeatable")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("FIELD=VALUE")
      ->group(kReal);
  // Bound straight to the field that --shop IE=... also writes.
  app.add_option("--ie", h.shop.IE, "the same as --shop IE=IE")->type_name("IE")->group(kReal);
}

void AddFaults(CLI::App& app, Options& o) {
  Faults& f = o.faults;
  constexpr const char* kFaults = "fault options, for tests";
  Count(app, "--nak-block", &f.nakBlock, "answer command block K (1 is the first) with NAK", kFaults, "K");
  app.add_flag("--no-ack", f.noAck, "never answer a command block")->group(kFaults);
  app.add_flag("--stray-before-ack", f.strayBeforeAck, "send a stray byte before each ACK of a command block")->group(kFaults);
  app.add_flag("--silent", f.silent, "accept commands but never reply")->group(kFaults);
  Count(app, "--delay-reply", &f.delayReplyMs, "wait MS before replying", kFaults, "MS");
  Count(app, "--pause-in-reply", &f.pauseInReplyMs, "pause MS in the middle of each reply's first attempt", kFaults,
        "MS");
  Count(app, "--bad-checksum", &f.badChecksums, "send a wrong checksum in the first N attempts of a reply", kFaults);
  app.add_flag("--stray-before-stx", f.strayBeforeStx, "send a stray byte before the STX of a reply's first attempt")
      ->group(kFaults);
  app.add_flag("--no-etx", f.noEtx, "send replies without ETX")->group(kFaults);
  app.add_flag("--report-commands", f.reportCommands, "print \"command NAME SESSION\" for each command taken")
      ->group(kFaults);
  // Goes through a callback because replySize is a long, not an int. Its default of -1 means no
  // fixed size, so 0 is a real request: an empty payload.
  Count(app, "--reply-size", "reply with a payload of exactly BYTES bytes", kFaults, [&f](long n) { f.replySize = n; },
        "BYTES");
}

// The state of --state FILE: created when missing, refused when not ours.
bool LoadOrCreate(const std::string& path, DeviceState* state) {
  if (path.empty()) return true;
  tplat::FileStatus st{};
  std::string error;
  if (!tplat::Stat(path.c_str(), &st)) {
    if (SaveState(path, *state)) return true;
    std::fprintf(stderr, "tavsat-emu: cannot create the state file %s\n", path.c_str());
    return false;
  }
  if (LoadState(path, state, &error)) return true;
  std::fprintf(stderr, "tavsat-emu: the state file %s is not a valid device state (%s); it was left as it is\n",
               path.c_str(), error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"", "tavsat-emu"};
  StandardOptions(app, kUsage, Footer());
  AddDeviceOptions(app, o);
  AddHabits(app, o);
  AddFaults(app, o);
  if (const int status = ParseOptions(app, argc, argv); status >= 0) return status;
  if (o.certificate) {
    std::fputs(AuthorityCertificatePem(), stdout);
    return 0;
  }
  HideOptionValue(argc, argv, "--code");
  if (o.port.empty() || o.port == "COM0") return UsageError(app, "--port NAME (or --com N, N >= 1) is required");
  Device device;
  device.habits = o.habits;
  if (!LoadOrCreate(o.statePath, &device.state)) return 1;
  if (!o.lastContact.empty()) device.state.lastContact = o.lastContact;
  if ((o.activated && !ActivateAndAssociate(o.cnpj, o.code, &device)) || !Certified(&device)) {
    std::fprintf(stderr, "tavsat-emu: the device's certificate could not be made\n");
    return 1;
  }
  // A device started with coupons waiting: its last ones issued already wait too.
  if (const std::deque<std::string>& issued = device.state.issuedKeys; o.habits.pendingCoupons > 0) {
    const std::size_t waiting = std::min(static_cast<std::size_t>(o.habits.pendingCoupons), issued.size());
    device.state.pendingKeys.assign(issued.end() - static_cast<std::ptrdiff_t>(waiting), issued.end());
  }
  tplat::ServedPort port;
  std::string error;
  if (!tplat::OpenServedPort(o.port, &port, &error)) {
    std::fprintf(stderr, "tavsat-emu: %s\n", error.c_str());
    return 1;
  }
  if (!o.link.empty() && !tplat::LinkServedPort(o.link, port, &error)) {
    std::fprintf(stderr, "tavsat-emu: %s\n", error.c_str());
    tplat::CloseServedPort(&port);
    return 1;
  }
  tplat::WatchTermination();
  std::printf("%s %s\n", port.name.c_str(), port.path.c_str());
  std::fflush(stdout);
  Serve(port.device, o.faults, Served{device, o.statePath, o.verbose});
  if (!o.link.empty()) tplat::UnlinkServedPort(o.link, port);
  tplat::CloseServedPort(&port);
  return 0;
}
