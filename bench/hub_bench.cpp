// What tavsat-hub adds to a call: ConsultarSAT through the library in this
// process, then the same call through the hub over HTTP (one kept-alive
// connection, as a till's client holds it), both against tavsat-emu on a
// pty; the medians, the 95th percentiles and their differences.
//
//   hub_bench [RUNS]   (default 300 of each, after 20 to warm up)
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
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

template <typename Call>
std::vector<double> Timed(int runs, Call call) {
  for (int i = 0; i < 20; ++i) call(i);
  std::vector<double> ms;
  for (int i = 20; i < runs + 20; ++i) {
    const std::int64_t t0 = plat::MonotonicMicros();
    if (!call(i)) return {};
    ms.push_back(Ms(t0));
  }
  return ms;
}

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
  const std::vector<double> direct = Timed(runs, [](int i) {
    return std::string(ConsultarSAT(i + 1)).find("|08000|") != std::string::npos;
  });
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const std::vector<double> through = Timed(runs, [&client](int) {
    const auto r = client.Post("/hub/v1/consultarsat", "numero_caixa=1", "application/x-www-form-urlencoded");
    return r && r->status == 200 && r->body.find("|08000|") != std::string::npos;
  });
  tplat::Stop(&hub);
  tplat::Stop(&emu);
  plat::RemoveTree(dir.c_str());
  if (direct.empty() || through.empty()) {
    std::fprintf(stderr, "hub_bench: a call failed\n");
    return 1;
  }
  std::printf("tavsat-hub, ConsultarSAT against tavsat-emu, %d calls each (ms):\n", runs);
  std::printf("  %-34s %8s %8s\n", "", "median", "p95");
  std::printf("  %-34s %8.3f %8.3f\n", "the library in the till's process", Percentile(direct, 0.5), Percentile(direct, 0.95));
  std::printf("  %-34s %8.3f %8.3f\n", "through the hub over HTTP", Percentile(through, 0.5), Percentile(through, 0.95));
  std::printf("  %-34s %8.3f %8.3f   (goal: at most 2 ms at p95)\n", "what the hub adds",
              Percentile(through, 0.5) - Percentile(direct, 0.5), Percentile(through, 0.95) - Percentile(direct, 0.95));
  return 0;
}
