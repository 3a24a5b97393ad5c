// tavsat-emu --com N [fault options]: publishes a SAT device as COMn in the
// port folder and serves it until SIGINT or SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emulator/emulator.h"
#include "platform/posix/linux_ports.h"

namespace {

void Help(FILE* out) {
  std::fprintf(out,
               "usage: tavsat-emu --com N [options]\n"
               "  Serves a SAT device on a pseudo-terminal published as COMN in the port folder\n"
               "  ($TAVSAT_PORTS_DIR). Prints \"COMN PTY\" once ready; stops on SIGINT or SIGTERM.\n"
               "  --state FILE         keep the device's state in FILE (created when missing)\n"
               "sale rejections (06010) carry these detail codes:\n"
               "  1999 malformed XML, 1008 no item, 1009 no payment, 1011 payments below the total,\n"
               "  1012 bad item quantity or price, 1013 bad buyer CPF/CNPJ, 1014 bad issuer CNPJ\n"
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

bool Number(const char* s, long* out) {
  char* end = nullptr;
  *out = std::strtol(s, &end, 10);
  return s[0] != '\0' && *end == '\0' && *out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Faults f;
  long com = 0;
  std::string statePath;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](long* out) {
      if (i + 1 >= argc || !Number(argv[i + 1], out)) {
        std::fprintf(stderr, "tavsat-emu: %s needs a number\n", a.c_str());
        std::exit(64);
      }
      ++i;
    };
    long v = 0;
    if (a == "--help" || a == "-h") { Help(stdout); return 0; }
    else if (a == "--com") value(&com);
    else if (a == "--state" && i + 1 < argc) statePath = argv[++i];
    else if (a == "--nak-block") { value(&v); f.nakBlock = static_cast<int>(v); }
    else if (a == "--no-ack") f.noAck = true;
    else if (a == "--stray-before-ack") f.strayBeforeAck = true;
    else if (a == "--silent") f.silent = true;
    else if (a == "--delay-reply") { value(&v); f.delayReplyMs = static_cast<int>(v); }
    else if (a == "--pause-in-reply") { value(&v); f.pauseInReplyMs = static_cast<int>(v); }
    else if (a == "--bad-checksum") { value(&v); f.badChecksums = static_cast<int>(v); }
    else if (a == "--stray-before-stx") f.strayBeforeStx = true;
    else if (a == "--no-etx") f.noEtx = true;
    else if (a == "--reply-size") value(&f.replySize);
    else { std::fprintf(stderr, "tavsat-emu: unknown option %s\n", a.c_str()); Help(stderr); return 64; }
  }
  if (com < 1) { std::fprintf(stderr, "tavsat-emu: --com N (N >= 1) is required\n"); Help(stderr); return 64; }

  DeviceState state;
  if (!statePath.empty()) {
    plat::FileStatus st{};
    std::string error;
    if (!plat::Stat(statePath.c_str(), &st)) {
      if (!SaveState(statePath, state)) {
        std::fprintf(stderr, "tavsat-emu: cannot create the state file %s\n", statePath.c_str());
        return 1;
      }
    } else if (!LoadState(statePath, &state, &error)) {
      std::fprintf(stderr, "tavsat-emu: the state file %s is not a valid device state (%s); it was left as it is\n",
                   statePath.c_str(), error.c_str());
      return 1;
    }
  }
  const std::string folder = plat::PortsDir();
  if (folder.empty()) { std::fprintf(stderr, "tavsat-emu: the port folder is missing or not private\n"); return 1; }
  plat::Pty pty;
  if (!plat::PtyCreate(&pty)) { std::fprintf(stderr, "tavsat-emu: cannot create a pseudo-terminal\n"); return 1; }
  const std::string name = "COM" + std::to_string(com);
  if (!plat::PublishLink(folder, name, pty.slavePath)) {
    std::fprintf(stderr, "tavsat-emu: cannot publish %s in %s\n", name.c_str(), folder.c_str());
    return 1;
  }
  plat::WatchTermination();
  std::printf("%s %s\n", name.c_str(), pty.slavePath.c_str());
  std::fflush(stdout);
  Serve(pty.master, f, Served{state, statePath});
  plat::RemoveLink(folder, name);
  plat::PtyClose(&pty);
  return 0;
}
