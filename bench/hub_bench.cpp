// What tavsat-hub adds to a call: ConsultarSAT through the library in this
// process and through the hub over HTTP, by turns against tavsat-emu on a
// pty, so that the machine's load meets all alike: over one kept-alive
// connection, as a till's client holds it, and over a connection of its own
// per call; and a sale (EnviarDadosVenda) the same two ways, the hub keeping
// each in its archive and queueing it for a vault that is away. The medians,
// the 95th percentiles and what the hub adds to each.
//
//   hub_bench [RUNS [HUB]]   (default 300 of each, after 20 to warm up; HUB:
//                             another build's tavsat-hub, to compare with)
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/tavsat_api.h"
#include "emulator/emulator.h"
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
bool Sold(const httplib::Result& r) { return r && r->status == 200 && r->body.find("\"06000\"") != std::string::npos; }

std::string Sample(const char* name) {
  std::string text;
  return plat::ReadWholeFile((std::string(TAVSAT_SAMPLES) + "/" + name).c_str(), &text) == plat::ReadResult::kOk ? text : "";
}

// A text as a JSON string's content.
std::string JsonText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

void Row(const char* what, const std::vector<double>& ms, const std::vector<double>* direct) {
  const double m50 = Percentile(ms, 0.5), m95 = Percentile(ms, 0.95);
  std::printf("  %-44s %8.3f %8.3f\n", what, m50, m95);
  if (direct != nullptr)
    std::printf("  %-44s %8.3f %8.3f   (goal: at most 2 ms at p95)\n", "  what the hub adds", m50 - Percentile(*direct, 0.5),
                m95 - Percentile(*direct, 0.95));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
  const std::string hubPath = argc > 2 ? argv[2] : TAVSAT_HUB_PATH;
  const std::string sale = Sample("sale-one-item.xml");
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
  const std::string code = "12345678", cnpj = "08723218000186";
  if (sale.empty() || std::string(AtivarSAT(1, 1, code.c_str(), cnpj.c_str(), 35)).find("|04000|") == std::string::npos ||
      std::string(AssociarAssinatura(2, code.c_str(), (kSampleSoftwareHouseCnpj + cnpj).c_str(), kSampleSignature))
              .find("|13000|") == std::string::npos)
    return 1;
  // A vault that never answers: every sale waits in the queue, as while its database is down.
  if (!tplat::Spawn({hubPath, "--port", "0", "--state", dir + "/hub", "--vault", "host=127.0.0.1 port=9 dbname=away connect_timeout=1"},
                    &hub))
    return 1;
  const std::string ready = tplat::ReadLine(hub, 10000);
  const int port = std::atoi(ready.substr(ready.rfind(':') + 1).c_str());
  httplib::Client kept("127.0.0.1", port);
  kept.set_keep_alive(true);
  kept.set_tcp_nodelay(true);
  const auto form = [](httplib::Client& c) {
    return c.Post("/hub/v1/consultarsat", "numero_caixa=1", "application/x-www-form-urlencoded");
  };
  httplib::Client tills("127.0.0.1", port);
  tills.set_keep_alive(true);
  tills.set_tcp_nodelay(true);
  const std::string saleJson = "{\"numero_caixa\": 2, \"dados_venda\": \"" + JsonText(sale) + "\"}";
  const std::vector<std::vector<double>> ms = ByTurns(
      runs, {[](int i) { return std::string(ConsultarSAT(i + 10)).find("|08000|") != std::string::npos; },
             [&](int) { return Consulted(form(kept)); },
             [&](int) {
               httplib::Client once("127.0.0.1", port);
               once.set_tcp_nodelay(true);
               return Consulted(form(once));
             },
             [&](int i) { return std::string(EnviarDadosVenda(i + 10, code.c_str(), sale.c_str())).find("|06000|") != std::string::npos; },
             [&](int) { return Sold(tills.Post("/v1/EnviarDadosVenda", saleJson, "application/json")); }});
  tplat::Stop(&hub);
  tplat::Stop(&emu);
  plat::RemoveTree(dir.c_str());
  if (ms.empty()) {
    std::fprintf(stderr, "hub_bench: a call failed\n");
    return 1;
  }
  std::printf("tavsat-hub against tavsat-emu, %d calls each, by turns (ms; %u cores):\n", runs,
              std::thread::hardware_concurrency());
  std::printf("  %-44s %8s %8s\n", "ConsultarSAT", "median", "p95");
  Row("the library in the till's process", ms[0], nullptr);
  Row("through the hub, one kept-alive connection", ms[1], &ms[0]);
  Row("through the hub, a connection per call", ms[2], &ms[0]);
  std::printf("  %-44s\n", "EnviarDadosVenda (one item)");
  Row("the library in the till's process", ms[3], nullptr);
  Row("through the hub, kept and queued for the vault", ms[4], &ms[3]);
  return 0;
}
