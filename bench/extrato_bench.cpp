// Receipts per second on one core: ESC/POS and PNG through the C interface
// in one process, and through tavsat-extrato one process per receipt (to a
// file, and printed to the tests' network printer); then
// the time and resident memory of a coupon of a thousand items. The coupons
// are the emulator's own CF-e, issued by its device model in this process.
//
//   extrato_bench [SECONDS]   (each figure measured for about SECONDS, default 2)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/sale.h"
#include "support/scratch_system.h"
#include "tools/platform/platform_tools.h"
#include "tavsat_extrato.h"

namespace {

// Issues coupons of a chosen size from a sample sale and measures how fast they render. SaleOf()
// builds the sale text, Issued() has the device model turn it into a CF-e, and that XML feeds
// every measurement. InProcess() repeats RenderOnce() through the C interface, while PerProcess()
// starts the command-line tool anew for each receipt, reading the coupon from a scratch file. The
// thousand-item coupon is rendered once per format, with resident memory read around it. A refused
// sale or a failed render ends the program, so no figure is printed for work that was not done.
std::string ReadSample(const char* name) {
  std::ifstream in(std::string(TAVSAT_SAMPLES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sale sample with its item repeated: items, numbered, and the payment
// raised to pay them all.
std::string SaleOf(int items) {
  std::string sale = ReadSample("sale-one-item.xml");
  // The 6 is the length of the closing det tag, so the slice from..to holds the whole item and can
  // be repeated as it stands.
  const size_t from = sale.find("<det "), to = sale.find("</det>") + 6;
  const std::string det = sale.substr(from, to - from);
  std::string all;
  for (int i = 1; i <= items; ++i) {
    std::string d = det;
    // The 9 is the length of nItem="1" with its quotes. The search runs on a fresh copy of the
    // item, where the number is still 1.
    d.replace(d.find("nItem=\"1\""), 9, "nItem=\"" + std::to_string(i) + "\"");
    all += d;
  }
  sale.replace(from, to - from, all);
  // Each item adds 16 to the payment: 10 items give 160.00 and 1000 give 16000.00. The replaced
  // text is 16 characters long, which is a separate 16.
  sale.replace(sale.find("<vMP>20.00</vMP>"), 16, "<vMP>" + std::to_string(16 * items) + ".00</vMP>");
  return sale;
}

// The CF-e the emulator's device issues for that sale.
std::string Issued(int items) {
  Device device;
  ActivateAndAssociate(kSampleShopCnpj, "12345678", &device);
  const Document d = MakeSale(device, SaleOf(items), 1);
  if (!d.accepted()) {
    std::fprintf(stderr, "the device refused the sale: %s %s\n", d.failures[0].code.c_str(), d.failures[0].element.c_str());
    std::exit(1);
  }
  return d.xml;
}

// Renders one receipt and returns its size in bytes. The defaults are filled in first, since they
// would overwrite a format set earlier. The buffer comes from the library and goes back through
// tavsat_extrato_free; size is a local and outlives it.
size_t RenderOnce(const std::string& xml, int format) {
  tavsat_extrato_options o;
  tavsat_extrato_default_options(&o);
  o.format = format;
  unsigned char* out = nullptr;
  size_t size = 0;
  char error[256];
  if (tavsat_extrato_render(xml.data(), xml.size(), nullptr, 0, &o, &out, &size, error, sizeof error) != 0) {
    std::fprintf(stderr, "render failed: %s\n", error);
    std::exit(1);
  }
  tavsat_extrato_free(out);
  return size;
}

double Seconds(std::int64_t since) { return static_cast<double>(plat::MonotonicMicros() - since) / 1e6; }

// The clock is checked once per 50 renders, to keep its cost out of the figure. The rate divides
// by the time really taken, not the time asked for: with 2 s asked and 0.3 s a batch, it stops at
// 2.1 s with 350 receipts and prints 167.
void InProcess(const char* what, const std::string& xml, int format, double seconds, const char* goal = "") {
  long n = 0;
  size_t bytes = 0;
  const std::int64_t t0 = plat::MonotonicMicros();
  while (Seconds(t0) < seconds) {
    for (int i = 0; i < 50; ++i) bytes = RenderOnce(xml, format);
    n += 50;
  }
  std::printf("  %-44s %10.0f receipts/s  (%zu bytes each)%s\n", what, static_cast<double>(n) / Seconds(t0), bytes, goal);
}

// Processes run one after another, and a receipt counts once its process has exited with 0, so
// start-up and exit are part of the figure. args is taken by value because the program's path is
// put in front of it.
void PerProcess(const char* what, std::vector<std::string> args, double seconds, const char* goal = "") {
  args.insert(args.begin(), TAVSAT_EXTRATO_PATH);
  long n = 0;
  const std::int64_t t0 = plat::MonotonicMicros();
  while (Seconds(t0) < seconds) {
    tplat::Child child;
    if (!tplat::Spawn(args, &child) || tplat::Wait(&child) != 0) {
      std::fprintf(stderr, "tavsat-extrato failed\n");
      std::exit(1);
    }
    ++n;
  }
  std::printf("  %-44s %10.0f receipts/s%s\n", what, static_cast<double>(n) / Seconds(t0), goal);
}

// The tests' network printer, taking every receipt and answering its status.
struct FakePrinter {
  tplat::Child child;
  std::string destination;
  FakePrinter() {
    if (!tplat::Spawn({"/usr/bin/python3", TAVSAT_TEST_SUPPORT "/fake_printer.py", "/dev/null"}, &child)) std::exit(1);
    // The script's first line completes the destination as its port, so the constructor returns
    // after the printer has announced itself.
    destination = "tcp://127.0.0.1:" + tplat::ReadLine(child, 10000);
  }
  ~FakePrinter() { tplat::Stop(&child); }
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const std::string ten = Issued(10);
  std::printf("receipts of a 10-item coupon (%zu bytes of CF-e), one core of %u:\n", ten.size(),
              std::thread::hardware_concurrency());
  InProcess("ESC/POS, C interface, one process", ten, TAVSAT_EXTRATO_ESCPOS, seconds, "  (goal: at least 20000)");
  InProcess("text, C interface, one process", ten, TAVSAT_EXTRATO_TEXT, seconds);
  InProcess("PNG, C interface, one process", ten, TAVSAT_EXTRATO_PNG, seconds);
  const std::string dir = scratch::MakeTempDir("tavsat-extrato-bench");
  { std::ofstream(dir + "/cfe.xml", std::ios::binary) << ten; }
  const std::string cfe = dir + "/cfe.xml", out = dir + "/out.bin";
  PerProcess("ESC/POS, tavsat-extrato, a process each", {"--format", "escpos", "--out", out, cfe}, seconds,
             "  (goal: at least 200)");
  PerProcess("PNG, tavsat-extrato, a process each", {"--format", "png", "--out", out, cfe}, seconds);
  {
    // The block bounds the printer's life: its destructor stops the script before the large coupon
    // is measured.
    const FakePrinter printer;
    PerProcess("printed to a network printer, a process each", {"--printer", printer.destination, cfe}, seconds);
    PerProcess("the same, its status asked first", {"--printer", printer.destination, "--status", cfe}, seconds);
  }

  const std::string thousand = Issued(1000);
  std::printf("a coupon of 1000 items (%zu bytes of CF-e):\n", thousand.size());
  // Read after the coupon is issued, so the growth printed below leaves out the coupon itself. It
  // is not read again between formats: the PNG line also counts what ESC/POS left resident.
  const size_t before = scratch::ProcessResidentBytes();
  for (const auto& [what, format] : {std::pair{"ESC/POS", TAVSAT_EXTRATO_ESCPOS}, std::pair{"PNG", TAVSAT_EXTRATO_PNG}}) {
    const std::int64_t t0 = plat::MonotonicMicros();
    const size_t size = RenderOnce(thousand, format);
    std::printf("  %-8s %8.1f ms, %8zu bytes, resident %6.1f MiB (%+.1f MiB)\n", what, Seconds(t0) * 1000, size,
                static_cast<double>(scratch::ProcessResidentBytes()) / 1048576.0,
                (static_cast<double>(scratch::ProcessResidentBytes()) - static_cast<double>(before)) / 1048576.0);
  }
  // The two files go first, since std::remove deletes a directory only when it is empty.
  std::remove((dir + "/cfe.xml").c_str());
  std::remove((dir + "/out.bin").c_str());
  std::remove(dir.c_str());
  return 0;
}
