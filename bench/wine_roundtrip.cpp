// Round trips under Wine: through a TAVSAT64.dll loaded at run time, or a
// bare client that puts the same frames on the same COM port with the same
// block-and-ACK rhythm. Prints the median and the mean of the runs in ms, and
// the calling thread's CPU time per run.
//
//   wine_roundtrip dll PATH small|big|sale RUNS        (the DLL, with SAT.ini of the working folder)
//   wine_roundtrip bare COMn small|big|sale RUNS       (the wire alone)
//   wine_roundtrip pair PATH COMn small|big|sale RUNS  (both by turns: the bare client's row, then the DLL's)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "bench/bare_client.h"
#include "tavsat.h"

namespace {

using namespace bench;

using ConsultarFn = char*(TAVSAT_CALL*)(int);
using ExtrairFn = char*(TAVSAT_CALL*)(int, const char*);
using VendaFn = char*(TAVSAT_CALL*)(int, const char*, const char*);

enum class Kind { kSmall, kBig, kSale };

double NowMs() { return static_cast<double>(plat::MonotonicMicros()) / 1000.0; }

double ThreadCpuMs() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto ms = [](const FILETIME& t) { return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e4; };
  return ms(kernel) + ms(user);
}

const char* FunctionOf(Kind kind) {
  return kind == Kind::kSmall ? "ConsultarSAT" : kind == Kind::kBig ? "ExtrairLogs" : "EnviarDadosVenda";
}

// The first session of the runs: each row takes numbers of its own, since the
// device refuses one that repeats any of its last 100.
int g_firstSession = 1;

// One exchange with session i; false when it failed.
using Exchange = std::function<bool(int)>;

struct Timings {
  std::vector<double> ms;
  double cpuMs = 0;  // of the calling thread, over all runs
};

bool Timed(const Exchange& exchange, int session, Timings* t) {
  const double cpu0 = ThreadCpuMs();
  const double t0 = NowMs();
  if (!exchange(session)) return false;
  t->ms.push_back(NowMs() - t0);
  t->cpuMs += ThreadCpuMs() - cpu0;
  return true;
}

void Print(Timings& t) {
  const double mean = std::accumulate(t.ms.begin(), t.ms.end(), 0.0) / t.ms.size();
  const double cpu = t.cpuMs / t.ms.size();
  std::sort(t.ms.begin(), t.ms.end());
  std::printf("%.3f %.3f %.3f\n", t.ms[t.ms.size() / 2], mean, cpu);
}

// The bare client speaks Win32 itself, as a Windows program written for the
// device would: the port's time limits set once at open ("return what has
// arrived, or wait up to 2 s for the first byte"), reads of what the driver
// reports as arrived, and writes that wait for the port to take the bytes.
class RawPort {
 public:
  explicit RawPort(const char* com) {
    const std::string path = std::string("\\\\.\\") + com;
    h_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) return;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(h_, &dcb);
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 2000, 0, 1000};
    if (!SetCommState(h_, &dcb) || !SetCommTimeouts(h_, &t)) Close();
  }
  ~RawPort() { Close(); }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

  bool Write(const char* p, std::size_t n) {
    DWORD put = 0;
    return WriteFile(h_, p, static_cast<DWORD>(n), &put, nullptr) && put == n;
  }
  // What has arrived, up to want; one byte waited for when nothing has.
  long Read(char* p, std::size_t want) {
    DWORD errors = 0;
    COMSTAT st{};
    if (!ClearCommError(h_, &errors, &st)) return -1;
    const DWORD n = st.cbInQue == 0 ? 1 : static_cast<DWORD>(std::min<std::size_t>(st.cbInQue, want));
    DWORD got = 0;
    return ReadFile(h_, p, n, &got, nullptr) ? static_cast<long>(got) : -1;
  }

 private:
  void Close() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

Exchange BareClient(const char* com, Kind kind) {
  return [com, kind, rx = std::vector<char>()](int i) mutable {
    RawPort port(com);
    const std::size_t n = port.ok() ? ExchangeOn(port, BareCommand(FunctionOf(kind), i), &rx) : 0;
    if (n == 0) std::fprintf(stderr, "bare exchange failed\n");
    return n > 0;
  };
}

// The DLL stays loaded for the process, as a till keeps it.
Exchange DllClient(const char* path, Kind kind) {
  HMODULE dll = LoadLibraryA(path);
  if (dll == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", path);
    return [](int) { return false; };
  }
  auto consultar = reinterpret_cast<ConsultarFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ConsultarSAT")));
  auto extrair = reinterpret_cast<ExtrairFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ExtrairLogs")));
  auto venda = reinterpret_cast<VendaFn>(reinterpret_cast<void*>(GetProcAddress(dll, "EnviarDadosVenda")));
  return [=](int i) {
    const char* reply = kind == Kind::kSmall ? consultar(i)
                        : kind == Kind::kBig ? extrair(i, kCode)
                                             : venda(i, kCode, SaleText().c_str());
    const bool ok = kind == Kind::kBig ? std::strlen(reply) == kBigReply
                                       : std::strncmp(reply, Session(i).c_str(), 6) == 0;
    if (!ok) std::fprintf(stderr, "%.120s\n", reply);
    return ok;
  };
}

Kind KindOf(const char* name) {
  return std::strcmp(name, "big") == 0 ? Kind::kBig : std::strcmp(name, "sale") == 0 ? Kind::kSale : Kind::kSmall;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pair = argc >= 2 && std::strcmp(argv[1], "pair") == 0;
  const int args = pair ? 6 : 5;
  if (argc != args && argc != args + 1) {
    std::fprintf(stderr, "usage: wine_roundtrip dll PATH|bare COMn|pair PATH COMn small|big|sale RUNS [FIRST_SESSION]\n");
    return 64;
  }
  if (argc == args + 1) g_firstSession = std::atoi(argv[args]);
  const Kind kind = KindOf(argv[args - 2]);
  const int runs = std::atoi(argv[args - 1]);
  // A pair runs the DLL and the bare client by turns, each run of one right
  // after the other's, so that both meet the same load of the machine.
  std::vector<Exchange> clients;
  if (pair || std::strcmp(argv[1], "bare") == 0) clients.push_back(BareClient(argv[pair ? 3 : 2], kind));
  if (pair || std::strcmp(argv[1], "dll") == 0) clients.push_back(DllClient(argv[2], kind));
  std::vector<Timings> timings(clients.size());
  for (int i = 0; i < runs; ++i)
    for (std::size_t c = 0; c < clients.size(); ++c)
      if (!Timed(clients[c], g_firstSession + static_cast<int>(c) * runs + i, &timings[c])) return 1;
  for (Timings& t : timings) Print(t);
  return 0;
}
