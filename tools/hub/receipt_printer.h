// The hub's receipt printer: each sale's and cancellation's receipt printed
// by a thread of its own once its reply is the till's, so that a slow or
// faulty printer never holds a call. Each waits on the disk until it is
// printed or, when the printer does not take it, kept: none is lost to a
// stop or a kill.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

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
  // queueDir: where receipts wait (what an earlier run left is printed
  // first); keepDir: where a receipt the printer did not take is kept.
  // Null with the reason when a folder cannot be made.
  static std::unique_ptr<ReceiptPrinter> Make(HubPrintSettings settings, std::string queueDir, std::string keepDir,
                                              std::string* error);
  ~ReceiptPrinter();  // stops after the receipt it is on: what waits is printed at the next start
  ReceiptPrinter(const ReceiptPrinter&) = delete;
  ReceiptPrinter& operator=(const ReceiptPrinter&) = delete;

  // A sale's reply (06000) or a cancellation's (07000), queued under name:
  // the archive's file at kept where there is one. The cancellation's
  // receipt takes the last sale's reply. False with the reason.
  bool Print(const std::string& name, const std::string& kept, const SatReply& reply, std::string* error);
  // For the status page: the printer, the receipts waiting, the last fault
  // (empty once a receipt prints again).
  const std::string& destination() const { return settings_.destination; }
  std::size_t Waiting() const;
  std::string LastFault() const;

 private:
  ReceiptPrinter(HubPrintSettings settings, std::string queueDir, std::string keepDir);
  void Serve();
  SatReply Read(const std::string& file);
  // Empty when printed, else the fault; *done when printed, kept, or no
  // receipt can be made of it (else it is tried again).
  std::string PrintOne(const SatReply& reply, const SatReply& sale, bool* done);
  const HubPrintSettings settings_;
  const std::string queueDir_, keepDir_, lastSale_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::unordered_map<std::string, SatReply> held_;  // replies queued since start, by file: not read again
  std::uint64_t next_ = 0;                          // the number the next queued file begins with
  std::string printing_;                            // the file being printed, no longer waiting
  std::string lastFault_;
  bool stopping_ = false;
  std::thread worker_;
};
