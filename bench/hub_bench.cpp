// What tavsat-hub adds to a call: ConsultarSAT through the library in this
// process and through the hub over HTTP, by turns against tavsat-emu on a
// pty, so that the machine's load meets all alike: over one kept-alive
// connection, as a till's client holds it, and over a connection of its own
// per call. The medians, the 95th percentiles and what the hub adds to each.
//
//   hub_bench [RUNS]   (default 300 of each, after 20 to warm up)
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/tavsat_api.h"
#include "support/scratch_system.h"
#include "tools/platform/platform_tools.h"
#include "tavsat.h"
#include "zyt_utils/zyt_utils.h"

namespace {

double Ms(std::int64_t since) { return static_cast<double>(plat::MonotonicMicros() - since) / 1000.0; }

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Each of the calls in turn, runs times after 20 to warm up: their times in ms.
std::vector<std::vector<double>> ByTurns(int runs, const std::vector<std::function<bool(int)>>& calls) {
  std::vector<std::vector<double>> ms(calls.size());
  for (int i = 0; i < runs + 20; ++i) {
    for (std::size_t k = 0; k < calls.size(); ++k) {
      const std::int64_t t0 = plat::MonotonicMicros();
      if (!calls[k](static_cast<int>(i * calls.size() + k))) return {};
      if (i >= 20) ms[k].push_back(Ms(t0));
    }
  }
  return ms;
}

bool Consulted(const httplib::Result& r) { return r && r->status == 200 && r->body.find("|08000|") != std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
  const std::string dir = scratch::MakeTempDir("tavsat-hub-bench-");
  if (dir.empty() || !scratch::ChangeDir(dir.c_str())) return 1;
  plat::MakeDir("ports");
  scratch::SetEnv("TAVSAT_PORTS_DIR", (dir + "/ports").c_str());
  scratch::SetEnv("TAVSAT_CODE", "12345678");
  tplat::Child emu, hub;
  if (!tplat::Spawn({TAVSAT_EMU_PATH, "--com", "9"}, &emu) || tplat::ReadLine(emu, 5000).empty()) return 1;
  CreateFile_TavSatIni();
  ZYT_SetIniFileItemValue("SAT.ini", "SAT_EMULATOR", "SerialPortWindows", "COM9");
  ZYT_SetIniFileItemValue("SAT.ini", "SAT_EMULATOR", "Enable", "1");
  if (!tplat::Spawn({TAVSAT_HUB_PATH, "--port", "0", "--state", dir + "/hub"}, &hub)) return 1;
  const std::string ready = tplat::ReadLine(hub, 10000);
  const int port = std::atoi(ready.substr(ready.rfind(':') + 1).c_str());
  httplib::Client kept("127.0.0.1", port);
  kept.set_keep_alive(true);
  kept.set_tcp_nodelay(true);
  const auto form = [](httplib::Client& c) {
    return c.Post("/hub/v1/consultarsat", "numero_caixa=1", "application/x-www-form-urlencoded");
  };
  const std::vector<std::vector<double>> ms = ByTurns(
      runs, {[](int i) { return std::string(ConsultarSAT(i + 1)).find("|08000|") != std::string::npos; },
             [&](int) { return Consulted(form(kept)); },
             [&](int) {
               httplib::Client once("127.0.0.1", port);
               once.set_tcp_nodelay(true);
               return Consulted(form(once));
             }});
  tplat::Stop(&hub);
  tplat::Stop(&emu);
  plat::RemoveTree(dir.c_str());
  if (ms.empty()) {
    std::fprintf(stderr, "hub_bench: a call failed\n");
    return 1;
  }
  const double direct50 = Percentile(ms[0], 0.5), direct95 = Percentile(ms[0], 0.95);
  std::printf("tavsat-hub, ConsultarSAT against tavsat-emu, %d calls each, by turns (ms; %u cores):\n", runs,
              std::thread::hardware_concurrency());
  std::printf("  %-44s %8s %8s\n", "", "median", "p95");
  std::printf("  %-44s %8.3f %8.3f\n", "the library in the till's process", direct50, direct95);
  const char* kinds[] = {"through the hub, one kept-alive connection", "through the hub, a connection per call"};
  for (int k = 0; k < 2; ++k) {
    const double m50 = Percentile(ms[k + 1], 0.5), m95 = Percentile(ms[k + 1], 0.95);
    std::printf("  %-44s %8.3f %8.3f\n", kinds[k], m50, m95);
    std::printf("  %-44s %8.3f %8.3f   (goal: at most 2 ms at p95)\n", "  what the hub adds", m50 - direct50, m95 - direct95);
  }
  return 0;
}
