// tavsat-emu --port NAME [options]: serves a SAT device on a serial line
// until SIGINT or SIGTERM (Ctrl+C on Windows).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "emulator/emulator.h"
#include "emulator/signer.h"
#include "emulator/validation.h"
#include "tavsat.h"

namespace {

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

bool ParseQuirks(std::string_view list, Quirks* quirks, std::string* bad) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    bool known = false;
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

void Help(FILE* out) {
  std::fprintf(out,
               "usage: tavsat-emu --port NAME [options]   (or --com N for --port COMN)\n"
               "       tavsat-emu --help | --version | --certificate\n"
               "  Serves a SAT device on the serial line NAME. On Linux it is a pseudo-terminal\n"
               "  published as NAME (COMn) in the port folder ($TAVSAT_PORTS_DIR); on Windows the\n"
               "  port NAME itself, such as one end of a virtual COM pair (COM8, CNCB0).\n"
               "  Prints \"NAME PATH\" once ready; stops on SIGINT or SIGTERM (Ctrl+C).\n"
               "  Every CF-e it issues carries an XML signature by its own test key, made when it\n"
               "  was built; --certificate prints that key's certificate (PEM), to verify them.\n"
               "  --state FILE         keep the device's state in FILE (created when missing)\n"
               "  --link PATH          (Linux) also a symbolic link PATH to the pty, for SerialPortLinux=PATH\n"
               "behaviour of real devices:\n"
               "  --busy N             answer the next N commands as busy (xx098)\n"
               "  --busy-for MS        stay busy for MS after each sale\n"
               "  --stale-reply        send the previous session's reply frame before each reply\n"
               "  --crlf-base64        break the Base64 of documents and logs into CR LF lines\n"
               "  --encoding NAME      message texts in utf-8 (the default) or cp1252\n"
               "  --quirks LIST        comma-separated, from:\n");
  for (const QuirkName& q : kQuirks) std::fprintf(out, "    %-18s %s\n", q.name, q.what);
  std::fprintf(out,
               "  --clock \"YYYY-MM-DD HH:MM:SS\"  the device clock's local time at start\n"
               "  --clock-offset S     the device clock S seconds ahead of the machine's (negative: behind)\n"
               "  --pending N          the last N coupons wait to be sent to the tax office (LISTA_INICIAL\n"
               "                       and LISTA_FINAL name the first and the last); TesteFimAFim sends them\n"
               "  --last-contact \"YYYY-MM-DD HH:MM:SS\"  the last contact with the tax office (DH_ULTIMA)\n"
               "  --cert-expiry YYYYMMDD  the expiry of the device's certificate (CERT_VENCIMENTO)\n"
               "  --shop FIELD=VALUE   a field of the shop in the device's parametrization, printed in\n"
               "                       the issuer's block of every CF-e (an empty VALUE leaves it out):\n");
  for (const ShopField& f : kShopFields) std::fprintf(out, "    %-8s (default \"%s\")\n", f.name, (Shop{}.*f.field).c_str());
  std::fprintf(out,
               "  --ie IE              the same as --shop IE=IE\n"
               "rules: sales are checked under Simples Nacional; a session number that repeats one of\n"
               "the last 100 gets xx097; only the last sale is cancelled, within 30 minutes, once.\n"
               "rejection codes (06010 and 07007 replies, and TesteFimAFim's 09099):\n");
  std::fputs(RejectionHelp().c_str(), out);
  std::fprintf(out,
               "fault options, for tests:\n"
               "  --nak-block K        answer command block K (1 is the first) with NAK\n"
               "  --no-ack             never answer a command block\n"
               "  --stray-before-ack   send a stray byte before each ACK of a command block\n"
               "  --silent             accept commands but never reply\n"
               "  --delay-reply MS     wait MS before replying\n"
               "  --pause-in-reply MS  pause MS in the middle of each reply's first attempt\n"
               "  --bad-checksum N     send a wrong checksum in the first N attempts of a reply\n"
               "  --stray-before-stx   send a stray byte before the STX of a reply's first attempt\n"
               "  --no-etx             send replies without ETX\n"
               "  --reply-size BYTES   reply with a payload of exactly BYTES bytes\n");
}

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "tavsat-emu: %s\n", why.c_str());
  Help(stderr);
  std::exit(64);
}

bool Number(const char* s, long* out, bool signedOk = false) {
  char* end = nullptr;
  *out = std::strtol(s, &end, 10);
  return s[0] != '\0' && *end == '\0' && (signedOk || *out >= 0);
}

std::string ShopFieldNames() {
  std::string names;
  for (const ShopField& f : kShopFields) names += (names.empty() ? "" : ", ") + std::string(f.name);
  return names;
}

bool SetShopField(const std::string& setting, Shop* shop) {
  const size_t eq = setting.find('=');
  for (const ShopField& f : kShopFields)
    if (setting.compare(0, eq, f.name) == 0 && eq != std::string::npos) {
      shop->*f.field = setting.substr(eq + 1);
      return true;
    }
  return false;
}

int Int(long v) { return static_cast<int>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v); }

struct Options {
  Faults faults;
  Habits habits;
  std::string port;
  std::string link;
  std::string statePath;
  std::string lastContact;  // AAAAMMDDHHMMSS, when given
};

Options Parse(int argc, char** argv) {
  Options o;
  Faults& f = o.faults;
  Habits& h = o.habits;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto text = [&]() -> std::string {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return argv[++i];
    };
    auto number = [&](bool signedOk = false) {
      long v = 0;
      if (i + 1 >= argc || !Number(argv[i + 1], &v, signedOk)) Usage(a + " needs a number");
      ++i;
      return v;
    };
    if (a == "--help" || a == "-h") { Help(stdout); std::exit(0); }
    else if (a == "--certificate") { std::fputs(SignerCertificatePem(), stdout); std::exit(0); }
    else if (a == "--version") { std::printf("tavsat-emu %s\n", TAVSAT_VERSION_TEXT); std::exit(0); }
    else if (a == "--com") o.port = "COM" + std::to_string(number());
    else if (a == "--port") o.port = text();
    else if (a == "--state") o.statePath = text();
    else if (a == "--link") o.link = text();
    else if (a == "--busy") h.busyCommands = Int(number());
    else if (a == "--busy-for") h.busyAfterSaleMs = Int(number());
    else if (a == "--stale-reply") h.staleReply = true;
    else if (a == "--crlf-base64") h.crlfBase64 = true;
    else if (a == "--encoding") {
      const std::string e = text();
      if (e != "cp1252" && e != "utf-8") Usage("--encoding takes utf-8 or cp1252, not " + e);
      h.cp1252 = e == "cp1252";
    } else if (a == "--quirks") {
      std::string bad;
      if (!ParseQuirks(text(), &h.quirks, &bad)) Usage("unknown quirk " + bad);
    } else if (a == "--clock") {
      const std::string when = text();
      if (!SetClock(when)) Usage("--clock needs a local time \"YYYY-MM-DD HH:MM:SS\", not \"" + when + "\"");
    } else if (a == "--clock-offset") SetClockOffset(number(true));
    else if (a == "--pending") h.pendingCoupons = Int(number());
    else if (a == "--last-contact") {
      const std::string when = text();
      if (!StampOfLocal(when, &o.lastContact)) Usage("--last-contact needs a local time \"YYYY-MM-DD HH:MM:SS\", not \"" + when + "\"");
    } else if (a == "--cert-expiry") {
      h.certExpiry = text();
      std::int64_t at = 0;
      if (h.certExpiry.size() != 8 || !StampSeconds(h.certExpiry + "000000", &at))
        Usage("--cert-expiry needs a date YYYYMMDD, not " + h.certExpiry);
    }
    else if (a == "--ie") h.shop.IE = text();
    else if (a == "--shop") {
      const std::string setting = text();
      if (!SetShopField(setting, &h.shop)) Usage("--shop takes FIELD=VALUE with FIELD one of " + ShopFieldNames() + ", not " + setting);
    }
    else if (a == "--nak-block") f.nakBlock = Int(number());
    else if (a == "--no-ack") f.noAck = true;
    else if (a == "--stray-before-ack") f.strayBeforeAck = true;
    else if (a == "--silent") f.silent = true;
    else if (a == "--delay-reply") f.delayReplyMs = Int(number());
    else if (a == "--pause-in-reply") f.pauseInReplyMs = Int(number());
    else if (a == "--bad-checksum") f.badChecksums = Int(number());
    else if (a == "--stray-before-stx") f.strayBeforeStx = true;
    else if (a == "--no-etx") f.noEtx = true;
    else if (a == "--reply-size") f.replySize = number();
    else Usage("unknown option " + a);
  }
  if (o.port.empty() || o.port == "COM0") Usage("--port NAME (or --com N, N >= 1) is required");
  return o;
}

// The state of --state FILE: created when missing, refused when not ours.
bool LoadOrCreate(const std::string& path, DeviceState* state) {
  if (path.empty()) return true;
  plat::FileStatus st{};
  std::string error;
  if (!plat::Stat(path.c_str(), &st)) {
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
  const Options o = Parse(argc, argv);
  Device device;
  device.habits = o.habits;
  if (!LoadOrCreate(o.statePath, &device.state)) return 1;
  if (!o.lastContact.empty()) device.state.lastContact = o.lastContact;
  // A device started with coupons waiting: its last ones issued already wait too.
  if (const std::deque<std::string>& issued = device.state.issuedKeys; o.habits.pendingCoupons > 0) {
    const std::size_t waiting = std::min(static_cast<std::size_t>(o.habits.pendingCoupons), issued.size());
    device.state.pendingKeys.assign(issued.end() - static_cast<std::ptrdiff_t>(waiting), issued.end());
  }
  plat::ServedPort port;
  std::string error;
  if (!plat::OpenServedPort(o.port, &port, &error)) {
    std::fprintf(stderr, "tavsat-emu: %s\n", error.c_str());
    return 1;
  }
  if (!o.link.empty() && !plat::LinkServedPort(o.link, port, &error)) {
    std::fprintf(stderr, "tavsat-emu: %s\n", error.c_str());
    plat::CloseServedPort(&port);
    return 1;
  }
  plat::WatchTermination();
  std::printf("%s %s\n", port.name.c_str(), port.path.c_str());
  std::fflush(stdout);
  Serve(port.device, o.faults, Served{device, o.statePath});
  if (!o.link.empty()) plat::UnlinkServedPort(o.link, port);
  plat::CloseServedPort(&port);
  return 0;
}
