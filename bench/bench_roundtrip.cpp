// Round trips through the library to tavsat-emu, beside the same bytes over
// a bare pseudo-terminal pair with the same block-and-ACK rhythm.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_tools.h"
#include "tavsat.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

namespace {

// Times library calls against emulator processes and sets them beside a bare pseudo-terminal
// exchange that keeps the same block rhythm. The library cases go through Shared(), which on first
// use starts two emulators, and UsePort() then points SAT.ini at one of them before the timed
// loop. The bare cases need neither: BarePty() plays both ends itself, a thread answering as the
// device while the benchmark loop acts as the caller. The library cases share the process's
// working folder and the SAT.ini in it.
constexpr std::size_t kBigReply = 4 * 1024 * 1024;

// A scratch working folder with the emulator switched on; emulators on COM7
// (standard replies) and COM8 (4 MiB replies).
struct Bench {
  std::string dir;
  plat::Child small, big;
  // The folder change comes before UsePort(), which writes SAT.ini by a relative name, and
  // TAVSAT_PORTS_DIR is set before the emulators are spawned. Reading a line from both holds back
  // the first call until they have spoken or the wait runs out.
  Bench() {
    dir = plat::MakeTempDir("tavsat-bench-");
    plat::ChangeDir(dir.c_str());
    plat::SetEnv("TAVSAT_PORTS_DIR", (dir + "/ports").c_str());
    UsePort("COM7");
    plat::Spawn({TAVSAT_EMU_PATH, "--com", "7"}, &small);
    plat::Spawn({TAVSAT_EMU_PATH, "--com", "8", "--reply-size", std::to_string(kBigReply)}, &big);
    plat::ReadLine(small, 5000);
    plat::ReadLine(big, 5000);
  }
  ~Bench() {
    plat::Stop(&small);
    plat::Stop(&big);
    plat::RemoveTree(dir.c_str());
  }
  // Keys missing from SAT.ini take their defaults; errors only are logged.
  static void UsePort(const char* com) {
    std::FILE* f = std::fopen("SAT.ini", "w");
    std::fprintf(f, "[SAT_EMULATOR]\nSerialPortWindows=%s\nEnable=1\n[LOG]\nLogMode=1\n", com);
    std::fclose(f);
    // A new file time at every rewrite (2, then 3, and so on) marks the file as changed even when
    // two rewrites fall close together.
    static std::int64_t bump = 1;
    plat::SetFileMTime("SAT.ini", ++bump);
  }
};

Bench& Shared() {
  static Bench b;
  return b;
}

void BM_LibraryConsultarSAT(benchmark::State& state) {
  Shared().UsePort("COM7");
  for (auto _ : state) {
    const char* reply = ConsultarSAT(123456);
    // Twelve characters cover the echoed session number, the bar and the code 08000.
    if (std::strncmp(reply, "123456|08000", 12) != 0) state.SkipWithError(reply);
  }
}

void BM_Library4MiBReply(benchmark::State& state) {
  Shared().UsePort("COM8");
  for (auto _ : state) {
    const char* reply = ExtrairLogs(1, "codigo");
    if (std::strlen(reply) != kBigReply) state.SkipWithError(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBigReply));
}

// The bare wire: a device thread on the master side answers a 22-byte
// command with ACK and a reply frame sent in acknowledged 16 KiB blocks.
void BarePty(benchmark::State& state, std::size_t replyPayload) {
  plat::Pty pty;
  plat::PtyCreate(&pty);
  plat::Handle port = plat::kNoHandle;
  plat::SerialOpen(pty.slavePath.c_str(), &port);
  plat::SerialSetLine115200_8N1(port);
  std::string reply(1, static_cast<char>(STX));
  reply += std::string(replyPayload, 'A');
  reply += static_cast<char>(SatChecksum(reinterpret_cast<const unsigned char*>(reply.data() + 1), replyPayload));
  reply += static_cast<char>(ETX);
  // A frame is its payload plus 3 bytes: 33 gives 36, one short block; 4 MiB gives 256 full blocks
  // and a last one of 3 bytes.
  std::vector<char> rx(reply.size() + 16);
  // The literal is split after \x02 because the C of ConsultarSAT is a hex digit and would be read
  // into the escape.
  const std::string command = "\x02" "ConsultarSAT|123456" "\x54\x03";
  bool stop = false;
  std::thread device([&] {
    char buf[64];
    while (!stop) {
      if (plat::PtyRead(pty.master, buf, sizeof buf, 10) <= 0) continue;
      plat::PtyWrite(pty.master, &ACK, 1, 1000);
      for (std::size_t off = 0; off < reply.size();) {
        const std::size_t end = std::min(reply.size(), off + kSatBlockSize);
        plat::PtyWrite(pty.master, reply.data() + off, end - off, 1000);
        off = end;
        char ack = 0;
        while (plat::PtyRead(pty.master, &ack, 1, 100) != 1 && !stop) {
        }
      }
    }
  });
  for (auto _ : state) {
    plat::SerialWrite(port, command.data(), command.size(), 1000);
    char ack = 0;
    while (plat::SerialRead(port, &ack, 1, 1000) != 1) {
    }
    std::size_t pos = 0;
    while (pos < reply.size()) {
      // No read crosses a block boundary: at pos 16000 it asks for 384 bytes. The ACK below is
      // thus sent once per block, and the device thread holds the next block until it comes.
      const std::size_t want = std::min(reply.size(), (pos / kSatBlockSize + 1) * kSatBlockSize) - pos;
      const long n = plat::SerialRead(port, rx.data() + pos, want, 1000);
      if (n <= 0) break;
      pos += static_cast<std::size_t>(n);
      if (pos % kSatBlockSize == 0 || pos == reply.size()) plat::SerialWrite(port, &ACK, 1, 1000);
    }
  }
  stop = true;
  // The thread uses pty.master and this function's locals by reference, so it is joined before the
  // port and the pair are closed.
  device.join();
  plat::SerialClose(port);
  plat::PtyClose(&pty);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * replyPayload));
}

void BM_BarePtyConsultarSAT(benchmark::State& state) { BarePty(state, 33); }
void BM_BarePty4MiBReply(benchmark::State& state) { BarePty(state, kBigReply); }

}  // namespace

BENCHMARK(BM_LibraryConsultarSAT)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePtyConsultarSAT)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library4MiBReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePty4MiBReply)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
