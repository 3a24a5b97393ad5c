// The receipt sent to a printer: a network printer of the tests' own (a
// socket on 127.0.0.1 that records what it is sent and answers the status
// requests as told), a serial printer on a pseudo-terminal, and what is no
// printer. What the printer does not take is kept to print again.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "lib/receipt/printer_destination.h"
#include "lib/receipt/printer_status.h"
#include "support/coupon_fixture.h"
#include "support/cups_scheduler.h"
#include "support/fake_printer.h"
#include "support/hub_fixture.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

class ExtratoPrinterTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    WriteFile("cfe.xml", CfeXml(FixtureCoupon{}));
    ASSERT_EQ(RunTool(TAVSAT_EXTRATO_PATH, {"--format", "escpos", "--out", "expected.escpos", "cfe.xml"}).first, 0);
    expected_ = ReadFile("expected.escpos");
  }
  std::pair<int, std::string> Print(const std::vector<std::string>& more, const std::string& input = "cfe.xml") {
    std::vector<std::string> args = more;
    args.push_back(input);
    return RunToolWithErrors(TAVSAT_EXTRATO_PATH, args);
  }
  std::vector<std::string> Kept() {
    std::vector<std::string> kept;
    for (const fs::directory_entry& e : fs::directory_iterator("."))
      if (e.path().extension() == ".escpos" && e.path().filename() != "expected.escpos") kept.push_back(e.path().string());
    return kept;
  }
  std::string expected_;
};

TEST_F(ExtratoPrinterTest, ANetworkPrinterGetsWhatEscPosWrites) {
  for (const bool ask : {false, true}) {
    FakePrinter printer(dir_ + "/got-" + std::to_string(ask), "16,12,12");
    std::vector<std::string> args = {"--printer", printer.destination()};
    if (ask) args.push_back("--status");
    const auto [status, out] = Print(args);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(printer.received() == expected_) << "--status " << ask;
  }
  EXPECT_TRUE(Kept().empty());
}

// Paper out, cover open, offline: exit 75, nothing printed, the receipt
// kept; the kept file printed again is the receipt, byte for byte.
TEST_F(ExtratoPrinterTest, AFaultyPrinterPrintsNothingAndTheReceiptIsKept) {
  struct Case {
    const char* status;
    const char* said;
  } cases[] = {{"16,12,72", "paper out"}, {"16,16,12", "cover open"}, {"1E,12,12", "offline"},
               {"16,32,12", "paper out"}};
  for (const Case& c : cases) {
    FakePrinter printer(dir_ + "/got-" + c.status, c.status);
    const auto [status, out] = Print({"--printer", printer.destination(), "--status", "--keep", dir_});
    EXPECT_EQ(status, 75) << out;
    EXPECT_NE(out.find("printer " + printer.destination() + ": " + c.said + ": nothing was printed"), std::string::npos)
        << out;
    EXPECT_NE(out.find("the receipt is kept in " + dir_ + "/extrato-"), std::string::npos) << out;
  }
  const std::vector<std::string> kept = Kept();
  ASSERT_EQ(kept.size(), 4u);
  for (const std::string& file : kept) EXPECT_TRUE(ReadFile(file) == expected_) << file;
  FakePrinter again(dir_ + "/again", "16,12,12");
  EXPECT_EQ(Print({"--printer", again.destination(), "--status"}, kept[0]).first, 0);
  EXPECT_TRUE(again.received() == expected_);
}

// A kept receipt larger than any CF-e (a long raster) goes to the printer
// whole; one past what the tool reads is refused, never cut.
TEST_F(ExtratoPrinterTest, ALargeKeptReceiptIsPrintedWholeOrRefused) {
  const std::string large = "\x1b@" + std::string(5u << 20, 'x') + "\x1dV\x00";
  WriteFile("large.escpos", large);
  FakePrinter printer(dir_ + "/got", "16,12,12");
  const auto [status, out] = Print({"--printer", printer.destination()}, "large.escpos");
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(printer.received(large.size()) == large);
  WriteFile("huge.escpos", "\x1b@" + std::string((64u << 20) + 1, 'x'));
  FakePrinter other(dir_ + "/other", "16,12,12");
  const auto [refused, said] = Print({"--printer", other.destination(), "--keep", dir_ + "/kept"}, "huge.escpos");
  EXPECT_EQ(refused, 65);
  EXPECT_NE(said.find("huge.escpos: larger than 64 MB: nothing was printed or written"), std::string::npos) << said;
  EXPECT_TRUE(!fs::exists(dir_ + "/other") || fs::file_size(dir_ + "/other") == 0);
  EXPECT_FALSE(fs::exists(dir_ + "/kept"));
}

// A printer that answers no status request is printed to as it is.
TEST_F(ExtratoPrinterTest, APrinterThatGivesNoStatusStillPrints) {
  FakePrinter printer(dir_ + "/got", "none");
  const auto [status, out] = Print({"--printer", printer.destination(), "--status"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(printer.received() == expected_);
}

// What is no printer is refused at once, naming it, and the receipt is kept.
TEST_F(ExtratoPrinterTest, WhatIsNoPrinterIsRefusedAndTheReceiptKept) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  struct Case {
    std::string destination;
    int status;
    std::string said;
  } cases[] = {
      {"tcp://127.0.0.1:1", 69, "printer tcp://127.0.0.1:1: does not answer: "},
      {dir_ + "/fifo", 69, "cannot be opened: not a printer's device (no character device)"},
      {dir_ + "/cfe.xml", 69, "cannot be opened: not a printer's device"},
      {dir_ + "/missing", 69, "cannot be opened: No such file or directory"},
      {"tcp://", 64, "tcp:// takes HOST[:PORT]"},
      {"tcp://printer:99999", 64, "a printer's port is from 1 to 65535, not 99999"},
  };
  for (const Case& c : cases) {
    const auto [status, out] = Print({"--printer", c.destination});
    EXPECT_EQ(status, c.status) << c.destination << "\n" << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_NE(out.find("the receipt is kept in"), std::string::npos) << out;
  }
  EXPECT_EQ(Kept().size(), std::size(cases));
  const auto [status, out] = Print({"--printer", "tcp://127.0.0.1:1", "--format", "pdf"});
  EXPECT_EQ(status, 64) << out;
  EXPECT_NE(out.find("--printer prints ESC/POS"), std::string::npos) << out;
}

// A serial printer: the receipt arrives on the line, at the speed asked.
TEST_F(ExtratoPrinterTest, ASerialPrinterGetsTheReceiptOnItsLine) {
  tplat::Pty pty;
  ASSERT_TRUE(tplat::PtyCreate(&pty));
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    const std::int64_t end = plat::MonotonicMicros() + 20'000'000;
    while (got.size() < expected_.size() && plat::MonotonicMicros() < end) {
      const long n = tplat::DeviceRead(pty.master, buf, sizeof buf, 200);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
  });
  const auto [status, out] = Print({"--printer", pty.slavePath, "--baud", "9600"});
  reader.join();
  tplat::PtyClose(&pty);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(got == expected_) << got.size() << " bytes of " << expected_.size();
}

// cups:QUEUE: a raw job through the scheduler reaches the printer byte for
// byte; a queue that does not exist is told, and the receipt kept.
TEST_F(ExtratoPrinterTest, ACupsQueueTakesARawJob) {
  if (const std::string why = CupsScheduler::Missing(); !why.empty()) GTEST_SKIP() << why;
  FakePrinter printer(dir_ + "/got", "16,12,12");
  const CupsScheduler cups(printer.port());
  scratch::SetEnv("CUPS_SERVER", cups.socket().c_str());
  const auto [status, out] = Print({"--printer", "cups:Recibos"});
  const auto [missing, said] = Print({"--printer", "cups:NoSuchQueue"});
  scratch::SetEnv("CUPS_SERVER", "");
  // A cross build under qemu loads the target's libcups, which may not be installed.
  if (out.find("CUPS is not installed here") != std::string::npos) GTEST_SKIP() << out;
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(printer.received(expected_.size()) == expected_);
  EXPECT_EQ(missing, 69) << said;
  EXPECT_NE(said.find("printer cups:NoSuchQueue: the job was not taken: "), std::string::npos) << said;
  EXPECT_EQ(Kept().size(), 1u);
}

class HubPrinterTest : public HubTest {
 protected:
  // The receipt of an archived reply as tavsat-extrato renders it.
  std::string Rendered(const std::string& reply, const std::string& sale = "") {
    std::vector<std::string> args = {"--format", "escpos", "--out", dir_ + "/rendered.escpos"};
    if (!sale.empty()) args.insert(args.end(), {"--sale", sale});
    args.push_back(reply);
    EXPECT_EQ(RunTool(TAVSAT_EXTRATO_PATH, args).first, 0);
    return ReadFile(dir_ + "/rendered.escpos");
  }
  std::string Archived(const char* prefix) {
    for (const std::string& f : plat::ListFolder((dir_ + "/hub/cupons").c_str(), ".sat"))
      if (f.rfind(prefix, 0) == 0) return dir_ + "/hub/cupons/" + f;
    return "";
  }
  int Sell() {
    const HttpReply r = Form("enviardadosvenda", {"numero_caixa=3", "dados_venda@" + std::string(TAVSAT_SAMPLES) +
                                                                          "/sale-buyer-cpf.xml"});
    key_ = Fields(r.json().value("retorno", ""))[8];
    return r.status;
  }
  std::string key_;
};

// The printer gets the receipts the hub's archive renders to, sale then
// cancellation; the calls never wait for it.
TEST_F(HubPrinterTest, EachSaleAndCancellationIsPrintedAfterItsReply) {
  ActivateAndAssociate();
  FakePrinter printer(dir_ + "/got", "16,12,12");
  StartHub({"--print", printer.destination(), "--print-status"});
  ASSERT_EQ(Sell(), 200);
  ASSERT_EQ(Form("cancelarultimavenda", {"numero_caixa=3", "chave_cfe=" + key_,
                                         "dados_cancelamento=" + CancellationOf(key_)}).status, 200);
  const std::string sale = Archived("venda-"), canc = Archived("canc-");
  const std::string expected = Rendered(sale) + Rendered(canc, sale);
  EXPECT_TRUE(printer.received(expected.size()) == expected);
  const HttpReply page = Request("GET", "/", {});
  EXPECT_NE(page.body.find("printing the receipts on " + printer.destination() + ", 0 waiting"), std::string::npos)
      << page.body.substr(0, 1500);
  EXPECT_EQ(page.body.find("printer-failed"), std::string::npos);
}

// Paper out: the sale is the till's all the same, the page says what was not
// printed, and the receipt waits in the state folder.
TEST_F(HubPrinterTest, APrinterFaultNeverFailsTheCall) {
  ActivateAndAssociate();
  FakePrinter printer(dir_ + "/got", "16,12,72");
  StartHub({"--print", printer.destination(), "--print-status"});
  ASSERT_EQ(Sell(), 200);
  std::string page;
  EXPECT_TRUE(WaitUntil([&] { return (page = Request("GET", "/", {}).body).find("printer-failed") != std::string::npos; }))
      << page.substr(0, 1500);
  EXPECT_NE(page.find("paper out: nothing was printed; the receipt is kept in " + dir_ + "/hub/receipts-kept/extrato-"),
            std::string::npos) << page.substr(0, 1500);
  std::vector<std::string> kept = plat::ListFolder((dir_ + "/hub/receipts-kept").c_str(), ".escpos");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(ReadFile(dir_ + "/hub/receipts-kept/" + kept[0]) == Rendered(Archived("venda-")));
}

// Receipts wait on the disk: a hub killed while its printer is slow prints
// every one of them, in order, at its next start, and keeps none.
TEST_F(HubPrinterTest, ReceiptsThatWaitOutliveAKill) {
  ActivateAndAssociate();
  // A printer that answers no status request: each receipt waits a second for it.
  FakePrinter slow(dir_ + "/slow", "none");
  StartHub({"--print", slow.destination(), "--print-status"});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Sell(), 200);
  kill(static_cast<pid_t>(hub_.pid), SIGKILL);
  tplat::Wait(&hub_);
  hub_.pid = 0;
  EXPECT_EQ(plat::ListFolder((dir_ + "/hub/print-queue").c_str(), ".sat").size(), 3u);
  std::vector<std::string> sales;
  for (const std::string& f : plat::ListFolder((dir_ + "/hub/cupons").c_str(), ".sat"))
    if (f.rfind("venda-", 0) == 0) sales.push_back(dir_ + "/hub/cupons/" + f);
  std::sort(sales.begin(), sales.end());
  ASSERT_EQ(sales.size(), 3u);
  std::string expected;
  for (const std::string& sale : sales) expected += Rendered(sale);
  FakePrinter printer(dir_ + "/got", "16,12,12");
  StartHub({"--print", printer.destination()});
  EXPECT_TRUE(printer.received(expected.size()) == expected);
  EXPECT_TRUE(WaitUntil([&] { return plat::ListFolder((dir_ + "/hub/print-queue").c_str(), ".sat").empty(); }));
  EXPECT_TRUE(plat::ListFolder((dir_ + "/hub/receipts-kept").c_str(), ".escpos").empty());
}

// The status page names the shop from the device's last fiscal session: that
// query of the hub's own prints nothing.
TEST_F(HubPrinterTest, TheStatusPagesOwnQueryPrintsNothing) {
  ActivateAndAssociate();
  ASSERT_EQ(RunCli({"EnviarDadosVenda", "-", kCode, "@" + std::string(TAVSAT_SAMPLES) + "/sale-buyer-cpf.xml"}).first, 0);
  FakePrinter printer(dir_ + "/got", "16,12,12");
  StartHub({"--print", printer.destination()});
  const HttpReply page = Request("GET", "/", {});
  EXPECT_NE(page.body.find("id=\"shop-cnpj\""), std::string::npos) << page.body.substr(0, 1500);
  EXPECT_TRUE(plat::ListFolder((dir_ + "/hub/print-queue").c_str(), ".sat").empty());
  EXPECT_FALSE(fs::exists(dir_ + "/hub/print-queue/last-sale"));
}

TEST(PrinterDestinationTest, DestinationsAreReadAsTheyAreWritten) {
  struct Case {
    std::string text;
    bool ok;
    PrinterKind kind;
    std::string name;
    int port;
  } cases[] = {
      {"tcp://192.168.0.50", true, PrinterKind::kTcp, "192.168.0.50", 9100},
      {"tcp://printer.loja:9101", true, PrinterKind::kTcp, "printer.loja", 9101},
      {"tcp://[fe80::1]:9100", true, PrinterKind::kTcp, "fe80::1", 9100},
      {"tcp://[::1]", true, PrinterKind::kTcp, "::1", 9100},
      {"/dev/usb/lp0", true, PrinterKind::kDevice, "/dev/usb/lp0", 9100},
      {"cups:Recibos", true, PrinterKind::kCups, "Recibos", 9100},
      {"windows:EPSON TM-T20", true, PrinterKind::kWindows, "EPSON TM-T20", 9100},
      {"tcp://host:0", false, PrinterKind::kTcp, "", 0},
      {"tcp://host:x", false, PrinterKind::kTcp, "", 0},
      {"tcp://user@host", false, PrinterKind::kTcp, "", 0},
      {"tcp://[::1", false, PrinterKind::kTcp, "", 0},
      {"cups:", false, PrinterKind::kCups, "", 0},
      {"", false, PrinterKind::kDevice, "", 0},
  };
  for (const Case& c : cases) {
    PrinterDestination d;
    std::string error;
    ASSERT_EQ(ReadPrinterDestination(c.text, &d, &error), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(d.kind, c.kind) << c.text;
    EXPECT_EQ(d.name, c.name) << c.text;
    if (c.kind == PrinterKind::kTcp) {
      EXPECT_EQ(d.port, c.port) << c.text;
    }
  }
}

TEST(PrinterStatusTest, TheAnswersSayWhatKeepsThePrinterFromPrinting) {
  struct Case {
    unsigned char printer, offline, paper;
    std::string fault;
  } cases[] = {
      {0x16, 0x12, 0x12, ""},
      {0x16, 0x12, 0x1E, ""},  // paper near its end: still printing
      {0x16, 0x12, 0x72, "paper out"},
      {0x1E, 0x32, 0x72, "paper out"},
      {0x1E, 0x16, 0x12, "cover open"},
      {0x1E, 0x52, 0x12, "in error"},
      {0x1E, 0x12, 0x12, "offline"},
      {0x1E, 0x36, 0x72, "paper out, cover open"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrinterFault(c.printer, c.offline, c.paper), c.fault) << c.fault;
  EXPECT_TRUE(IsStatusByte(0x12));
  EXPECT_FALSE(IsStatusByte(0x00));
  EXPECT_FALSE(IsStatusByte(0x93));
}

}  // namespace
