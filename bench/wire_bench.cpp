// The driver beside the bare wire. One in-process device on one pty answers
// both the library and a bare client that does only what the wire needs (the
// same 16384-byte blocks, each acknowledged, and the reply's checksum), so the
// figures differ by the client alone. Prints each figure beside its bare
// counterpart:
//   round trip and CPU time of a ConsultarSAT, system calls per ConsultarSAT
//   (counted by strace against tavsat-emu), a 4 MiB reply, a 1.5 MB sale
//   command, and the resident memory of a process using the library.
//
//   wire_bench [RUNS]        (RUNS ConsultarSATs, a tenth as many big frames)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "api/tavsat_api.h"
#include "bench/bare_client.h"
#include "support/scratch_system.h"
#include "tools/platform/platform_tools.h"
#include "tavsat.h"
#include "zyt_sat_utils/zyt_sat_utils.h"
#include "zyt_utils/zyt_utils.h"

namespace {

using namespace bench;

constexpr char kStrace[] = "/usr/bin/strace";

// ---- the device --------------------------------------------------------

// Answers each command frame: ACK per 16384-byte block and at ETX, then a
// reply of its session sent in acknowledged blocks. ExtrairLogs gets a 4 MiB
// reply, everything else a short one.
class WireDevice {
 public:
  WireDevice(const std::string& portsDir, const char* com) {
    tplat::PtyCreate(&pty_);
    tplat::PublishLink(portsDir, com, pty_.slavePath);
    thread_ = std::thread([this] { Serve(); });
  }
  ~WireDevice() {
    stop_ = true;
    thread_.join();
    tplat::PtyClose(&pty_);
  }
  const std::string& path() const { return pty_.slavePath; }

 private:
  void Serve() {
    std::vector<char> buf(1 << 16);
    std::string frame;
    while (!stop_) {
      const long n = tplat::DeviceRead(pty_.master, buf.data(), buf.size(), 20);
      if (n <= 0) continue;
      const char* p = buf.data();
      const char* end = p + n;
      if (frame.empty()) p = static_cast<const char*>(std::memchr(p, STX, end - p));  // stray ACKs
      if (p == nullptr) continue;
      const char* etx = static_cast<const char*>(std::memchr(p, ETX, end - p));
      const std::size_t before = frame.size();
      frame.append(p, etx ? etx + 1 : end);
      if (frame.size() / kSatBlockSize > before / kSatBlockSize) Ack();
      if (etx == nullptr) continue;
      if (frame.size() % kSatBlockSize != 0) Ack();
      Answer(frame);
      frame.clear();
    }
  }
  void Ack() { tplat::DeviceWrite(pty_.master, &ACK, 1, 1000); }
  void Answer(const std::string& frame) {
    const std::size_t bar = frame.find('|');
    const std::string function = frame.substr(1, bar - 1);
    const std::string session = frame.substr(bar + 1, 6);
    std::string payload = session + "|";
    if (function == "ExtrairLogs")
      payload += std::string(kBigReply - payload.size(), 'A');
    else if (function == "EnviarDadosVenda")
      payload += "06000|0000|Emitido com sucesso + conteudo notas.|";
    else
      payload += "08000|SAT em opera\xc3\xa7\xc3\xa3o.||";
    const std::string reply = Framed(payload);
    for (std::size_t off = 0; off < reply.size() && !stop_; off += kSatBlockSize) {
      const std::size_t n = std::min(kSatBlockSize, reply.size() - off);
      tplat::DeviceWrite(pty_.master, reply.data() + off, n, 1000);
      char ack = 0;
      for (int tries = 0; tries < 100 && tplat::DeviceRead(pty_.master, &ack, 1, 10) != 1; ++tries) {
      }
    }
  }

  tplat::Pty pty_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ---- the bare client ---------------------------------------------------

struct BarePort {
  plat::Handle h = plat::kNoHandle;
  explicit BarePort(const char* name) {
    plat::SerialOpen(name, &h);
    plat::SerialSetLine115200_8N1(h);
  }
  ~BarePort() { plat::SerialClose(h); }
};

// ---- measuring ---------------------------------------------------------

struct Figures {
  double medianMs = 0;
  double cpuMs = 0;        // of the calling thread, per run: the mean
  double cpuMedianMs = 0;  // and the median, which a run that the machine interrupted does not move
};

// The runs of one client: their times and the calling thread's CPU time.
struct Series {
  std::vector<double> ms, cpuMs;
  template <typename Run>
  bool Time(Run& run, int i) {
    const std::int64_t t0 = plat::MonotonicMicros(), cpu0 = scratch::ThreadCpuMicros();
    if (!run(i)) return false;
    cpuMs.push_back(static_cast<double>(scratch::ThreadCpuMicros() - cpu0) / 1000.0);
    ms.push_back(static_cast<double>(plat::MonotonicMicros() - t0) / 1000.0);
    return true;
  }
  Figures Result() {
    const double cpuMean = std::accumulate(cpuMs.begin(), cpuMs.end(), 0.0) / static_cast<double>(cpuMs.size());
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    return {ms[ms.size() / 2], cpuMean, cpuMs[cpuMs.size() / 2]};
  }
};

struct Pair {
  Figures library, bare;
};

// The two clients take turns, run by run, so that whatever else the machine
// does falls on both alike. A run that fails leaves the figures at 0.
template <typename Library, typename Bare>
Pair InTurns(int runs, Library library, Bare bare) {
  Series l, b;
  for (int i = 0; i < runs; ++i)
    if (!l.Time(library, i) || !b.Time(bare, i)) {
      std::fprintf(stderr, "run %d failed\n", i);
      return {};
    }
  return {l.Result(), b.Result()};
}

// SAT.ini as the library writes it on its first call, pointed at the port.
void UsePort(const char* com) {
  static std::int64_t stamp = 1000;
  if (ZYT_FileExist("SAT.ini") < 0) (void)ConsultarSAT(1);
  ZYT_SetIniFileItemValue("SAT.ini", "SAT_EMULATOR", "SerialPortWindows", com);
  ZYT_SetIniFileItemValue("SAT.ini", "SAT_EMULATOR", "Enable", "1");
  scratch::SetFileMTime("SAT.ini", ++stamp);  // the next call reloads it
}

bool Expect(const char* reply, const std::string& start) {
  if (std::strncmp(reply, start.c_str(), start.size()) == 0) return true;
  std::fprintf(stderr, "unexpected reply: %.200s\n", reply);
  return false;
}

bool LibraryConsultar(int i) { return Expect(ConsultarSAT(i + 1), Session(i + 1) + "|08000"); }
bool LibraryBigReply(int i) {
  const char* reply = ExtrairLogs(i + 1, kCode);
  return Expect(reply, Session(i + 1) + "|") && std::strlen(reply) == kBigReply;
}
bool LibrarySale(int i) { return Expect(EnviarDadosVenda(i + 1, kCode, SaleText().c_str()), Session(i + 1) + "|06000"); }

// ---- children: system calls under strace, memory in a fresh process ----

// Calls of one kind between two markers that strace shows as write(-1, ...).
int CountedCalls(const std::string& mode, const char* com, int n) {
  UsePort(com);
  BarePort* bare = mode == "bare" ? new BarePort(com) : nullptr;
  std::vector<char> rx;
  auto once = [&](int i) { return bare ? BareExchange(bare->h, BareCommand("ConsultarSAT", i), &rx) > 0 : LibraryConsultar(i); };
  // Sessions of their own for each client: the device refuses a repeated one.
  const int first = bare ? 500000 : 1;
  once(first);
  plat::FileWrite(-1, "BEGIN", 5);
  for (int i = 0; i < n; ++i) once(first + 1 + i);
  plat::FileWrite(-1, "END", 3);
  delete bare;
  return 0;
}

void PrintResidence(const char* stage) {
  std::printf("  %-28s %7.1f MiB   buffers: result %6zu KiB, receive %6zu KiB, scratch %6zu KiB\n", stage,
              static_cast<double>(scratch::ProcessResidentBytes()) / 1048576.0,
              scratch::ResidentBytes(gl_sSatPkt, sizeof gl_sSatPkt) / 1024,
              scratch::ResidentBytes(gl_usTmpSatPkt, sizeof gl_usTmpSatPkt) / 1024,
              scratch::ResidentBytes(gl_TmpBuf, sizeof gl_TmpBuf) / 1024);
}

int Memory(const char* smallCom, const char* bigCom) {
  PrintResidence("library loaded");
  UsePort(smallCom);
  if (!LibraryConsultar(900000)) return 1;
  PrintResidence("after a ConsultarSAT");
  UsePort(bigCom);
  if (!LibraryBigReply(3)) return 1;
  PrintResidence("after a 4 MiB reply");
  return 0;
}

// This program, by a path that holds after the working folder changes.
std::string g_self;
const std::string& Self() { return g_self; }

// Per call, from a strace log of a child counting `runs` calls.
double SyscallsPerCall(const std::string& dir, const std::string& mode, int runs) {
  const std::string log = dir + "/strace-" + mode + ".txt";
  tplat::Child child;
  if (!tplat::Spawn({kStrace, "-qq", "-o", log, Self(), "--count", mode, "COM9", std::to_string(runs)}, &child))
    return -1;
  if (tplat::Wait(&child) != 0) return -1;
  std::ifstream in(log);
  std::string line;
  long counted = -1;
  while (std::getline(in, line)) {
    if (line.find("write(-1, \"END\"") != std::string::npos) break;
    if (counted >= 0) ++counted;
    if (line.find("write(-1, \"BEGIN\"") != std::string::npos) counted = 0;
  }
  return counted < 0 ? -1 : static_cast<double>(counted) / runs;
}

bool HaveStrace() {
  plat::FileStatus st{};
  return plat::Stat(kStrace, &st);
}

// tavsat-emu on a COM port of the port folder, for as long as it lives.
struct Emulator {
  tplat::Child child;
  explicit Emulator(std::vector<std::string> args) {
    args.insert(args.begin(), TAVSAT_EMU_PATH);
    if (tplat::Spawn(args, &child)) tplat::ReadLine(child, 5000);
  }
  ~Emulator() { tplat::Stop(&child); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
};

void Row(const char* what, double library, double bare, const char* unit) {
  std::printf("  %-44s %10.3f %10.3f %8.2fx  %s\n", what, library, bare, bare > 0 ? library / bare : 0.0, unit);
}

// A figure beside the goal it is kept to.
void Goal(const char* what, double value, const char* goal) {
  std::printf("  %-44s %10.3f   (goal: at most %s)\n", what, value, goal);
}

// What a big frame costs beyond a small call: the fixed costs of a call (the
// port opened and closed for each exchange, the pause after closing it) fall
// out, and what is left grows with the frame.
void BeyondSmall(const char* what, const Pair& big, const Pair& small) {
  Row(what, big.library.medianMs - small.library.medianMs, big.bare.medianMs - small.bare.medianMs, "ms");
}

}  // namespace

int main(int argc, char** argv) {
  g_self = argv[0][0] == '/' ? argv[0] : scratch::CurrentDir() + "/" + argv[0];
  if (argc == 5 && std::strcmp(argv[1], "--count") == 0) return CountedCalls(argv[2], argv[3], std::atoi(argv[4]));
  if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) return Memory(argv[2], argv[3]);
  const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  const int bigRuns = std::max(5, runs / 10);

  const std::string dir = scratch::MakeTempDir("tavsat-wire-bench-");
  scratch::ChangeDir(dir.c_str());
  const std::string ports = dir + "/ports";
  scratch::SetEnv("TAVSAT_PORTS_DIR", ports.c_str());
  plat::MakeDir(ports.c_str());
  const Emulator emu({"--com", "9"});
  const Emulator bigEmu({"--com", "10", "--reply-size", std::to_string(kBigReply)});

  std::printf("library beside a bare client on the same pty and device (%d runs; big frames: %d; %u cores)\n", runs,
              bigRuns, std::thread::hardware_concurrency());
  std::printf("  %-44s %10s %10s %9s\n", "", "library", "bare", "ratio");
  std::vector<char> rx;
  {
    WireDevice device(ports, "COM7");
    UsePort("COM7");
    // The bare client opens the port for each of its runs, as the library
    // does: the library's open is exclusive.
    auto bare = [&](const char* function) {
      return [&rx, &device, function](int i) {
        const BarePort port(device.path().c_str());
        return BareExchange(port.h, BareCommand(function, i + 1), &rx) > 0;
      };
    };
    const Pair small = InTurns(runs, LibraryConsultar, bare("ConsultarSAT"));
    Row("ConsultarSAT round trip, median", small.library.medianMs, small.bare.medianMs, "ms");
    Row("CPU per ConsultarSAT, mean", small.library.cpuMs, small.bare.cpuMs, "ms");
    Row("CPU per ConsultarSAT, median", small.library.cpuMedianMs, small.bare.cpuMedianMs, "ms");
    Goal("ConsultarSAT / (bare + 2 ms)", small.library.medianMs / (small.bare.medianMs + 2), "1.16");
    Goal("CPU the library adds per ConsultarSAT, ms", small.library.cpuMs - small.bare.cpuMs, "0.2");
    const Pair big = InTurns(bigRuns, LibraryBigReply, bare("ExtrairLogs"));
    Row("4 MiB reply, median", big.library.medianMs, big.bare.medianMs, "ms");
    BeyondSmall("4 MiB reply, beyond a ConsultarSAT", big, small);
    Row("CPU per 4 MiB reply", big.library.cpuMs, big.bare.cpuMs, "ms");
    Goal("4 MiB reply / bare", big.library.medianMs / big.bare.medianMs, "1.08");
    const Pair sale = InTurns(bigRuns, LibrarySale, bare("EnviarDadosVenda"));
    Row("1.5 MB sale command, median", sale.library.medianMs, sale.bare.medianMs, "ms");
    BeyondSmall("1.5 MB sale command, beyond a ConsultarSAT", sale, small);
    Row("CPU per 1.5 MB sale command", sale.library.cpuMs, sale.bare.cpuMs, "ms");
  }
  if (HaveStrace()) {
    const double lib = SyscallsPerCall(dir, "library", 50), bare = SyscallsPerCall(dir, "bare", 50);
    Row("system calls per ConsultarSAT", lib, bare, "(strace, against tavsat-emu)");
    Goal("system calls per ConsultarSAT", lib, "40");
  } else {
    std::printf("  system calls per ConsultarSAT: strace is not installed\n");
  }
  std::printf("resident memory of a fresh process using the library (three buffers of %zu KiB each):\n",
              GL_DEF_MAX_SAT_PKT_SIZE / 1024);
  std::fflush(stdout);
  tplat::Child memory;
  if (tplat::Spawn({Self(), "--memory", "COM9", "COM10"}, &memory))
    for (std::string line; !(line = tplat::ReadLine(memory, 30000)).empty();) std::printf("%s\n", line.c_str());
  tplat::Wait(&memory);

  scratch::ChangeDir("/");
  plat::RemoveTree(dir.c_str());
  return 0;
}
