// tavsat_extrato_print: a rendered receipt sent to a network printer's raw
// port or to a printer's device file, after its status where asked.
#include <string>
#include <string_view>

#include "lib/receipt/error_text.h"
#include "lib/receipt/printer_destination.h"
#include "lib/receipt/printer_status.h"
#include "tavsat_extrato.h"
#include "tools/platform/printer_link.h"

namespace {

constexpr int kDefaultTimeoutMs = 5000;
constexpr int kStatusWaitMs = 1000;  // a printer answers a status request at once, or never
constexpr char DLE = 0x10, EOT = 0x04;

struct Outcome {
  int status = TAVSAT_EXTRATO_OK;
  std::string why;
};

// The answers to DLE EOT 1, 2 and 4; what keeps the printer from printing,
// empty when nothing does or when it does not answer (then it prints as it can).
Outcome AskStatus(const tplat::PrinterLink& link, int timeoutMs) {
  unsigned char answers[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    const char request[] = {DLE, EOT, static_cast<char>(kStatusRequests[i])};
    std::string error;
    if (!tplat::WritePrinter(link, std::string_view(request, 3), timeoutMs, &error))
      return {TAVSAT_EXTRATO_PRINTER_IO, "the status request failed: " + error};
    if (!tplat::ReadPrinterByte(link, kStatusWaitMs, &answers[i]) || !IsStatusByte(answers[i])) return {};
  }
  const std::string fault = PrinterFault(answers[0], answers[1], answers[2]);
  if (fault.empty()) return {};
  return {TAVSAT_EXTRATO_PRINTER_FAULT, fault + ": nothing was printed"};
}

Outcome Open(const PrinterDestination& d, const tavsat_extrato_printer& p, int timeoutMs, tplat::PrinterLink* link) {
  std::string error;
  switch (d.kind) {
    case PrinterKind::kTcp:
      if (tplat::ConnectPrinter(d.name, d.port, timeoutMs, link, &error)) return {};
      return {TAVSAT_EXTRATO_PRINTER_UNREACHABLE, "does not answer: " + error};
    case PrinterKind::kDevice:
      if (tplat::OpenPrinterDevice(d.name, p.baud, link, &error)) return {};
      return {TAVSAT_EXTRATO_PRINTER_UNREACHABLE, "cannot be opened: " + error};
    default:
      return {};  // a spooler's printer: one job, sent whole (Print)
  }
}

Outcome Print(std::string_view bytes, const tavsat_extrato_printer& p) {
  PrinterDestination d;
  std::string error;
  if (!ReadPrinterDestination(p.destination, &d, &error)) return {TAVSAT_EXTRATO_BAD_OPTION, error};
  const int timeoutMs = p.timeout_ms > 0 ? p.timeout_ms : kDefaultTimeoutMs;
  if (d.kind == PrinterKind::kCups || d.kind == PrinterKind::kWindows) {
    if (tplat::SpoolRawJob(d.kind == PrinterKind::kCups ? "cups" : "windows", d.name, bytes, &error)) return {};
    return {TAVSAT_EXTRATO_PRINTER_UNREACHABLE, "the job was not taken: " + error};
  }
  tplat::PrinterLink link;
  Outcome o = Open(d, p, timeoutMs, &link);
  if (o.status == TAVSAT_EXTRATO_OK && p.ask_status && link.answers) o = AskStatus(link, timeoutMs);
  if (o.status == TAVSAT_EXTRATO_OK && !tplat::WritePrinter(link, bytes, timeoutMs, &error))
    o = {TAVSAT_EXTRATO_PRINTER_IO, "printing failed: " + error};
  tplat::ClosePrinter(&link);
  return o;
}

}  // namespace

extern "C" int tavsat_extrato_print(const unsigned char* data, size_t size, const tavsat_extrato_printer* printer,
                                    char* error, size_t errorSize) {
  if (data == nullptr || printer == nullptr || printer->destination == nullptr) {
    Say("a null argument", error, errorSize);
    return TAVSAT_EXTRATO_BAD_OPTION;
  }
  try {
    const Outcome o = Print(std::string_view(reinterpret_cast<const char*>(data), size), *printer);
    Say(o.status == TAVSAT_EXTRATO_OK ? std::string() : "printer " + std::string(printer->destination) + ": " + o.why,
        error, errorSize);
    return o.status;
  } catch (...) {
    Say("out of memory", error, errorSize);
    return TAVSAT_EXTRATO_NO_MEMORY;
  }
}
