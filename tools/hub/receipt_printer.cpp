#include "hub/receipt_printer.h"

#include <cstdio>
#include <memory>

#include "lib/receipt/print_command.h"
#include "lib/receipt/receipt_of_coupon.h"

ReceiptPrinter::ReceiptPrinter(HubPrintSettings settings, std::string keepDir)
    : settings_(std::move(settings)), keepDir_(std::move(keepDir)), worker_([this] { Serve(); }) {}

ReceiptPrinter::~ReceiptPrinter() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  ready_.notify_all();
  worker_.join();
}

void ReceiptPrinter::Print(const SatReply& reply) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    const bool sale = reply.code == "06000";
    jobs_.push_back({reply, sale ? SatReply() : lastSale_});
    if (sale) lastSale_ = reply;
  }
  ready_.notify_one();
}

std::size_t ReceiptPrinter::Waiting() const {
  std::lock_guard<std::mutex> lock(mu_);
  return jobs_.size();
}

std::string ReceiptPrinter::LastFault() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lastFault_;
}

void ReceiptPrinter::Serve() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    const Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    PrintOne(job);
    lock.lock();
  }
}

void ReceiptPrinter::PrintOne(const Job& job) {
  tavsat_extrato_options o;
  tavsat_extrato_default_options(&o);
  o.format = TAVSAT_EXTRATO_ESCPOS;
  o.paper_mm = settings_.paperMm;
  o.codepage = settings_.codepage;
  std::string receipt, why, fault;
  char error[512];
  if (job.reply.coupon() == nullptr) {
    fault = "the receipt could not be made: input: " + WhyNoCoupon(job.reply);
  } else if (RenderCouponReceipt(*job.reply.coupon(), job.sale.coupon(), o, &receipt, &why) != TAVSAT_EXTRATO_OK) {
    fault = "the receipt could not be made: " + why;
  } else {
    const tavsat_extrato_printer printer{settings_.destination.c_str(), 0, settings_.askStatus ? 1 : 0, 0};
    if (tavsat_extrato_print(reinterpret_cast<const unsigned char*>(receipt.data()), receipt.size(), &printer, error,
                             sizeof error) != TAVSAT_EXTRATO_OK) {
      const std::string kept = KeepReceipt(receipt, keepDir_);
      fault = std::string(error) + (kept.empty() ? "; the receipt could not be kept" : "; the receipt is kept in " + kept);
    }
  }
  if (!fault.empty()) std::fprintf(stderr, "tavsat-hub: %s\n", fault.c_str());
  std::lock_guard<std::mutex> lock(mu_);
  lastFault_ = fault;
}
