/*
 * Queues the replies of sales and cancellations as files on disk and has one worker thread turn
 * them into printed receipts, oldest first. Print writes the file, holds the reply in memory and
 * wakes the worker; Serve takes the first file, and PrintOne renders it and sends it to the
 * printer or keeps it. A file stays queued while its receipt is neither printed nor kept, so a
 * restart goes on with it. mu_ guards the state both sides share and is not held while a receipt
 * prints.
 */
#include "hub/receipt_printer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "hub/reply_queue.h"
#include "lib/core/whole_file.h"
#include "lib/receipt/print_command.h"
#include "lib/receipt/receipt_of_coupon.h"
#include "tools/platform/synced_file.h"

namespace fs = std::filesystem;

namespace {

// A receipt neither printed nor kept (the keeping folder's disk full) is
// tried again after this.
constexpr auto kAgain = std::chrono::seconds(5);

// Queued files begin with a number of 20 digits that grows with each, so
// that they are printed in the order they came, across restarts too.
constexpr std::size_t kNumberDigits = 20;

// Stops at the first character that is no digit: 00000000000000000012-a.sat gives 12, a name
// without leading digits 0.
std::uint64_t NumberOf(const std::string& file) {
  const std::string name = fs::path(file).filename().string();
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < kNumberDigits && i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
    n = n * 10 + static_cast<std::uint64_t>(name[i] - '0');
  return n;
}

// The zeros make name order equal number order: unpadded, 10 would sort before 9. The largest
// 64-bit number has 20 digits, so the subtraction cannot go below zero.
std::string Numbered(std::uint64_t n, const std::string& name) {
  std::string digits = std::to_string(n);
  return std::string(kNumberDigits - digits.size(), '0') + digits + "-" + name;
}

}  // namespace

std::unique_ptr<ReceiptPrinter> ReceiptPrinter::Make(HubPrintSettings settings, std::string queueDir, std::string keepDir,
                                                     std::string* error) {
  if (!MakeQueueFolder(queueDir, error) || !MakeQueueFolder(keepDir, error)) return nullptr;
  return std::unique_ptr<ReceiptPrinter>(new ReceiptPrinter(std::move(settings), std::move(queueDir), std::move(keepDir)));
}

ReceiptPrinter::ReceiptPrinter(HubPrintSettings settings, std::string queueDir, std::string keepDir)
    : settings_(std::move(settings)),
      queueDir_(std::move(queueDir)),
      keepDir_(std::move(keepDir)),
      lastSale_((fs::path(queueDir_) / "last-sale").string()) {
  // Counting goes on after the highest number still waiting: with 41 last in the folder, the next
  // is 42. last-sale lies in the same folder but lacks the .sat ending, so it is not listed.
  const std::vector<std::string> waiting = QueuedReplies(queueDir_);
  next_ = waiting.empty() ? 1 : NumberOf(waiting.back()) + 1;
  worker_ = std::thread([this] { Serve(); });
}

ReceiptPrinter::~ReceiptPrinter() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  ready_.notify_all();
  worker_.join();
}

// name must end in .sat, or QueuedReplies passes over the file and it is not printed.
bool ReceiptPrinter::Print(const std::string& name, const std::string& kept, const SatReply& reply, std::string* error) {
  // Its number taken at once: two tills' receipts never share a file.
  std::string queued;
  {
    std::lock_guard<std::mutex> lock(mu_);
    queued = (fs::path(queueDir_) / Numbered(next_++, name)).string();
  }
  if (!EnqueueReply(queued, kept, reply.text, error)) return false;
  {
    // Taking mu_ after the file is in place also keeps the wake-up from being lost: the worker
    // cannot find the folder empty and start waiting after the notify below.
    std::lock_guard<std::mutex> lock(mu_);
    held_[queued] = reply;
  }
  ready_.notify_one();
  return true;
}

std::size_t ReceiptPrinter::Waiting() const {
  const std::size_t queued = QueuedReplies(queueDir_).size();
  std::lock_guard<std::mutex> lock(mu_);
  // The folder was listed before the lock, so it may have been empty although printing_ is set by
  // now; the test for 0 keeps the unsigned count from wrapping. Three files with one at the
  // printer give 2.
  return queued - (printing_.empty() || queued == 0 ? 0 : 1);
}

std::string ReceiptPrinter::LastFault() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lastFault_;
}

SatReply ReceiptPrinter::Read(const std::string& file) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (const auto it = held_.find(file); it != held_.end()) return it->second;
  }
  std::string text;
  return ReadWhole(file, &text) ? ReadSatReply(text) : SatReply();
}

void ReceiptPrinter::Serve() {
  // Read back from disk so that a cancellation after a restart still finds its sale.
  SatReply sale = Read(lastSale_);
  for (;;) {
    std::vector<std::string> waiting;
    {
      std::unique_lock<std::mutex> lock(mu_);
      ready_.wait(lock, [&] { return stopping_ || !(waiting = QueuedReplies(queueDir_)).empty(); });
      if (stopping_) return;
      printing_ = waiting.front();
    }
    const std::string& file = waiting.front();
    const SatReply reply = Read(file);
    const bool isSale = reply.code == "06000";
    bool done = false;
    const std::string fault = PrintOne(reply, isSale ? SatReply() : sale, &done);
    if (!fault.empty()) std::fprintf(stderr, "tavsat-hub: %s\n", fault.c_str());
    std::unique_lock<std::mutex> lock(mu_);
    lastFault_ = fault;
    printing_.clear();
    if (!done) {
      // Only a stop ends this wait early, not a new receipt. The file is still the first in the
      // folder, so the order holds.
      ready_.wait_for(lock, kAgain, [this] { return stopping_; });
      continue;
    }
    held_.erase(file);
    lock.unlock();
    // Printed or kept: a sale stays as the one the next cancellation takes.
    std::string why;
    std::error_code ec;
    if (isSale && MoveIntoPlace(file, lastSale_, &why)) sale = reply;
    else fs::remove(file, ec);
  }
}

std::string ReceiptPrinter::PrintOne(const SatReply& reply, const SatReply& sale, bool* done) {
  *done = true;
  tavsat_extrato_options o;
  tavsat_extrato_default_options(&o);
  o.format = TAVSAT_EXTRATO_ESCPOS;
  o.paper_mm = settings_.paperMm;
  o.codepage = settings_.codepage;
  std::string receipt, why;
  if (reply.coupon() == nullptr) return "the receipt could not be made: input: " + WhyNoCoupon(reply);
  if (RenderCouponReceipt(*reply.coupon(), sale.coupon(), o, &receipt, &why) != TAVSAT_EXTRATO_OK)
    return "the receipt could not be made: " + why;
  const tavsat_extrato_printer printer{settings_.destination.c_str(), 0, settings_.askStatus ? 1 : 0, 0};
  char error[512];
  if (tavsat_extrato_print(reinterpret_cast<const unsigned char*>(receipt.data()), receipt.size(), &printer, error,
                           sizeof error) == TAVSAT_EXTRATO_OK)
    return {};
  const std::string kept = KeepReceipt(receipt, keepDir_);
  *done = !kept.empty();
  return std::string(error) + (kept.empty() ? "; the receipt could not be kept: it is tried again" : "; the receipt is kept in " + kept);
}
