// Round trips under Wine: through a TAVSAT64.dll loaded at run time, or a
// bare client that puts the same frames on the same COM port with the same
// block-and-ACK rhythm. Prints the median and the mean of the runs.
//
//   wine_roundtrip dll PATH small|big RUNS     (the DLL, with SAT.ini of the working folder)
//   wine_roundtrip bare COMn small|big RUNS    (the wire alone)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tavsat.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

namespace {

constexpr std::size_t kBigReply = 4 * 1024 * 1024;

using ConsultarFn = char*(TAVSAT_CALL*)(int);
using ExtrairFn = char*(TAVSAT_CALL*)(int, const char*);

double NowMs() { return static_cast<double>(plat::MonotonicMicros()) / 1000.0; }

std::string Framed(const std::string& payload) {
  std::string f(1, static_cast<char>(STX));
  f += payload;
  f += static_cast<char>(SatChecksum(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()));
  f += static_cast<char>(ETX);
  return f;
}

// One exchange on an open port: the command, its ACK, and the reply frame
// acknowledged block by block. The reply's length, or -1.
long BareExchange(plat::Handle port, const std::string& command, std::vector<char>* rx) {
  if (plat::SerialWrite(port, command.data(), command.size(), 1000) != static_cast<long>(command.size())) return -1;
  char ack = 0;
  if (plat::SerialRead(port, &ack, 1, 2000) != 1 || ack != static_cast<char>(ACK)) return -1;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t want = (pos / kSatBlockSize + 1) * kSatBlockSize - pos;
    if (rx->size() < pos + want) rx->resize(pos + want);
    const long n = plat::SerialRead(port, rx->data() + pos, want, 2000);
    if (n <= 0) return -1;
    pos += static_cast<std::size_t>(n);
    const bool ended = (*rx)[pos - 1] == static_cast<char>(ETX);
    if (pos % kSatBlockSize == 0 || ended) plat::SerialWrite(port, &ACK, 1, 1000);
    if (ended) return static_cast<long>(pos);
  }
}

std::vector<double> RunBare(const char* com, bool big, int runs) {
  std::vector<double> ms;
  const std::string command = Framed(big ? "ExtrairLogs|1|codigo" : "ConsultarSAT|123456");
  std::vector<char> rx;
  for (int i = 0; i < runs; ++i) {
    const double t0 = NowMs();
    plat::Handle port = plat::kNoHandle;
    if (plat::SerialOpen(com, &port) != plat::OpenResult::kOk) break;
    plat::SerialSetLine115200_8N1(port);
    plat::SerialSetTimeouts(port);
    const long n = BareExchange(port, command, &rx);
    plat::SerialClose(port);
    if (n < 0) {
      std::fprintf(stderr, "bare exchange failed\n");
      break;
    }
    ms.push_back(NowMs() - t0);
  }
  return ms;
}

std::vector<double> RunDll(const char* path, bool big, int runs) {
  std::vector<double> ms;
  HMODULE dll = LoadLibraryA(path);
  if (dll == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", path);
    return ms;
  }
  auto consultar = reinterpret_cast<ConsultarFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ConsultarSAT")));
  auto extrair = reinterpret_cast<ExtrairFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ExtrairLogs")));
  for (int i = 0; i < runs; ++i) {
    const double t0 = NowMs();
    const char* reply = big ? extrair(1, "codigo") : consultar(123456);
    const bool ok = big ? std::strlen(reply) == kBigReply : std::strncmp(reply, "123456|08000", 12) == 0;
    if (!ok) {
      std::fprintf(stderr, "%.120s\n", reply);
      break;
    }
    ms.push_back(NowMs() - t0);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: wine_roundtrip dll PATH|bare COMn small|big RUNS\n");
    return 64;
  }
  const bool big = std::strcmp(argv[3], "big") == 0;
  const int runs = std::atoi(argv[4]);
  std::vector<double> ms = std::strcmp(argv[1], "bare") == 0 ? RunBare(argv[2], big, runs) : RunDll(argv[2], big, runs);
  if (static_cast<int>(ms.size()) != runs) return 1;
  const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
  std::sort(ms.begin(), ms.end());
  std::printf("%.3f %.3f\n", ms[ms.size() / 2], mean);
  return 0;
}
