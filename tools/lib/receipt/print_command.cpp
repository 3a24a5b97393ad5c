/*
 * Sends a rendered receipt to the printer and, if that fails, saves the same bytes to a file and
 * tells the user on stderr how to print them again. KeepReceipt takes a free, time-stamped name
 * from KeptName and can be used without printing. The file can come back as input, where
 * IsRenderedReceipt knows it by its first two bytes.
 */
#include "lib/receipt/print_command.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "tools/platform/library_platform.h"
#include "tools/platform/calendar_tm.h"

namespace {

constexpr std::string_view kInitialize("\x1B@", 2);

// A name of its own in the folder: extrato-YYYYMMDD-HHMMSS[-N].escpos.
std::string KeptName(const std::string& dir) {
  // The hub keeps receipts from a thread of its own: never the C library's one shared time record.
  const std::tm now = tplat::TmOf(tplat::LocalNow());
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &now);
  std::error_code ec;
  // The first free name wins: the plain stamp, then -1, -2 for more receipts in the same second.
  // If exists itself fails it gives false, so the loop ends and the write decides.
  for (int n = 0;; ++n) {
    const std::string name = std::string("extrato-") + stamp + (n == 0 ? "" : "-" + std::to_string(n)) + ".escpos";
    const std::string path = (std::filesystem::path(dir) / name).string();
    if (!std::filesystem::exists(path, ec)) return path;
  }
}

}  // namespace

std::string KeepReceipt(std::string_view bytes, const std::string& dir) {
  const std::string path = KeptName(dir);
  return tplat::ReplaceFileContent(path.c_str(), bytes) == tplat::ReplaceResult::kOk ? path : std::string();
}

// substr stops at the end of a short input, so an empty or one-byte input simply compares unequal.
bool IsRenderedReceipt(std::string_view input) { return input.substr(0, kInitialize.size()) == kInitialize; }

int PrintReceipt(std::string_view bytes, const PrintSettings& s) {
  // The struct borrows the destination's characters, so s must stay unchanged during the call.
  const tavsat_extrato_printer printer{s.destination.c_str(), s.baud, s.askStatus ? 1 : 0, 0};
  char error[512];
  const int status = tavsat_extrato_print(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &printer,
                                          error, sizeof error);
  if (status == TAVSAT_EXTRATO_OK) return 0;
  std::fprintf(stderr, "tavsat-extrato: %s\n", error);
  const std::string kept = KeepReceipt(bytes, s.keepDir);
  if (kept.empty()) {
    std::fprintf(stderr, "tavsat-extrato: the receipt could not be kept in %s either\n", s.keepDir.c_str());
    // The caller gets the printer's status whether or not the receipt was kept.
    return status;
  }
  std::fprintf(stderr, "tavsat-extrato: the receipt is kept in %s: print it again with tavsat-extrato --printer %s %s\n",
               kept.c_str(), s.destination.c_str(), kept.c_str());
  return status;
}
