// The hub's receipt printer: each sale's and cancellation's receipt printed
// by a thread of its own once its reply is the till's, so that a slow or
// faulty printer never holds a call; what it cannot print is kept.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "lib/core/sat_reply.h"
#include "tavsat_extrato.h"

struct HubPrintSettings {
  std::string destination;             // --print: tcp://HOST[:PORT] or a device path; empty: no printing
  bool askStatus = false;              // --print-status
  int paperMm = 80;                    // --paper
  int codepage = TAVSAT_EXTRATO_CP860; // --codepage
};

class ReceiptPrinter {
 public:
  // keepDir: where a receipt the printer did not take is kept.
  ReceiptPrinter(HubPrintSettings settings, std::string keepDir);
  ~ReceiptPrinter();  // prints what waits, then stops
  ReceiptPrinter(const ReceiptPrinter&) = delete;
  ReceiptPrinter& operator=(const ReceiptPrinter&) = delete;

  // A sale's reply (06000) or a cancellation's (07000), queued; the
  // cancellation's receipt takes the last sale's reply.
  void Print(const SatReply& reply);
  // For the status page: the printer, the receipts waiting, the last fault
  // (empty once a receipt prints again).
  const std::string& destination() const { return settings_.destination; }
  std::size_t Waiting() const;
  std::string LastFault() const;

 private:
  struct Job {
    SatReply reply, sale;
  };
  void Serve();
  void PrintOne(const Job& job);
  const HubPrintSettings settings_;
  const std::string keepDir_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  SatReply lastSale_;
  std::string lastFault_;
  bool stopping_ = false;
  std::thread worker_;
};
