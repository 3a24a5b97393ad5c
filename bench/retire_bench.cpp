// tavsat-cli retire on a device that issued many coupons: the emulator's
// device model issues them in this process, writing the library's archive
// files and the device's state; tavsat-emu then serves that state and the
// retire runs as a till runs it. Prints the time of the first run (every
// coupon exported), of a rerun (nothing new) and of archive check.
//
//   retire_bench [COUPONS]   (default 1000; a cancellation after every 20th sale)
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "api/tavsat_api.h"
#include "emulator/emulator.h"
#include "support/scratch_system.h"
#include "tools/platform/platform_tools.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// Fills a scratch folder with an archive of coupons, then times tavsat-cli on it as separate
// processes. IssueCoupons() drives the device model in memory, Archive() writes its replies, and
// the device's state is saved to state.txt. The emulator starts from that file, so archive and
// device tell of the same coupons. File names are relative, so main changes into the folder and
// makes its subfolders before anything is written. Run() then times the three commands in order,
// the later ones relying on the first one's export.
constexpr char kCode[] = "12345678";

std::string ReadSample(const char* name) {
  std::ifstream in(std::string(TAVSAT_SAMPLES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Session 101 of a sale becomes cupons/venda-cprx-01000000-000101-1.sat.
void Archive(const char* prefix, int session, const std::string& reply) {
  char name[96];
  std::snprintf(name, sizeof name, "cupons/%s01000000-%06d-1.sat", prefix, session);
  std::ofstream(name, std::ios::binary) << reply;
}

// The key of a sale reply: its ninth field.
std::string KeyOf(const std::string& reply) {
  size_t at = 0;
  // Each round steps just past the next bar, so eight rounds leave at on the first character of
  // the ninth field. In a|b|c, two rounds give 4, the c. The caller has already checked the reply
  // for 06000.
  for (int i = 0; i < 8; ++i) at = reply.find('|', at) + 1;
  return reply.substr(at, 47);
}

// Returns how many coupons were issued, sales and cancellations together, or 0 when a sale is
// refused or the state cannot be saved. Activation and signature come first, under sessions 1 and
// 2; coupons count from 101.
int IssueCoupons(int coupons) {
  Device device;
  Execute(device, std::string("AtivarSAT|000001|1|") + kCode + "|08723218000186|35");
  Execute(device, std::string("AssociarAssinatura|000002|") + kCode +
                      "|1671611400017208723218000186|SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT");
  const std::string sale = ReadSample("sale-buyer-cpf.xml");
  const std::string cancel = ReadSample("cancel-template.xml");
  int session = 100, issued = 0;
  while (issued < coupons) {
    const std::string reply = Execute(device, "EnviarDadosVenda|" + std::to_string(++session) + "|" + kCode + "|" + sale);
    if (reply.find("|06000|") == std::string::npos) return 0;
    Archive("venda-cprx-", session, reply);
    // A cancellation follows when the count reaches a multiple of 20, and counts as a coupon
    // itself: sale 20 is cancelled by coupon 21, sale 40 by coupon 41. No cancellation follows the
    // last coupon, which would overshoot the total main compares with. For 1000 that makes 951
    // sales and 49 cancellations.
    if (++issued % 20 != 0 || issued == coupons) continue;
    std::string c = cancel;
    c.replace(c.find("CHAVE"), 5, KeyOf(reply));
    const std::string canc = Execute(device, "CancelarUltimaVenda|" + std::to_string(++session) + "|" + kCode + "|" +
                                                  KeyOf(reply) + "|" + c);
    Archive("canc-cprx-", session, canc);
    ++issued;
  }
  return SaveState("state.txt", device.state) ? issued : 0;
}

double Run(const std::vector<std::string>& argv, int* status) {
  const std::int64_t t0 = plat::MonotonicMicros();
  tplat::Child child;
  if (!tplat::Spawn(argv, &child)) return -1;
  // The output is read and dropped before waiting, because a child writing to a full pipe would
  // block and not exit.
  while (!tplat::ReadLine(child, 120000).empty()) {
  }
  *status = tplat::Wait(&child);
  return static_cast<double>(plat::MonotonicMicros() - t0) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int coupons = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const std::string dir = scratch::MakeTempDir("tavsat-retire-bench-");
  if (dir.empty() || !scratch::ChangeDir(dir.c_str())) return 1;
  plat::MakeDir("ports");
  plat::MakeDir("cupons");
  plat::MakeDir("r");
  scratch::SetEnv("TAVSAT_PORTS_DIR", (dir + "/ports").c_str());
  scratch::SetEnv("TAVSAT_CODE", kCode);
  std::printf("tavsat-cli retire, %d coupons in the archive (the emulator on a pty):\n", coupons);
  const std::int64_t t0 = plat::MonotonicMicros();
  const int issued = IssueCoupons(coupons);
  if (issued != coupons) {
    std::fprintf(stderr, "retire_bench: the device model did not issue the coupons\n");
    return 1;
  }
  std::printf("  %-40s %10.1f ms\n", "issued by the device model", static_cast<double>(plat::MonotonicMicros() - t0) / 1000.0);
  CreateFile_TavSatIni();
  ZYT_SetIniFileItemValue("SAT.ini", "SAT_EMULATOR", "SerialPortWindows", "COM9");
  ZYT_SetIniFileItemValue("SAT.ini", "SAT_EMULATOR", "Enable", "1");
  ZYT_SetIniFileItemValue("SAT.ini", "TOLVAN_CFE", "Enable", "1");
  // The same folder Archive() wrote to, given here as a path under dir.
  ZYT_SetIniFileItemValue("SAT.ini", "TOLVAN_CFE", "PathLinux", (dir + "/cupons").c_str());
  tplat::Child emu;
  // Started after IssueCoupons() has saved state.txt, and on the COM9 that SAT.ini names. Its
  // first line is awaited before the retire begins.
  if (!tplat::Spawn({TAVSAT_EMU_PATH, "--com", "9", "--state", dir + "/state.txt"}, &emu) || tplat::ReadLine(emu, 5000).empty()) {
    std::fprintf(stderr, "retire_bench: tavsat-emu did not start\n");
    return 1;
  }
  int status = 0;
  // The order matters: the rerun has nothing new because the first run exported everything, and
  // the check reads a folder under r, the first run's output.
  const struct { const char* what; std::vector<std::string> argv; } runs[] = {
      {"retire, every coupon exported", {TAVSAT_CLI_PATH, "retire", "--out", "r"}},
      {"retire again, nothing new", {TAVSAT_CLI_PATH, "retire", "--out", "r"}},
      {"archive check of the exported folder", {TAVSAT_CLI_PATH, "archive", "check", "r/900004019-cfe"}},
  };
  int failed = 0;
  for (const auto& r : runs) {
    const double ms = Run(r.argv, &status);
    std::printf("  %-40s %10.1f ms%s\n", r.what, ms, status == 0 ? "" : "  (FAILED)");
    // A failed run adds one and the rest still run; any failure makes the exit code 1.
    failed += status != 0;
  }
  tplat::Stop(&emu);
  plat::RemoveTree(dir.c_str());
  return failed == 0 ? 0 : 1;
}
