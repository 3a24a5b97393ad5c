// tavsat-hub: one SAT device shared by the tills of a shop through the
// library, one call at a time, with the activation code and the session
// numbers held here.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hub/audit_log.h"
#include "hub/hub_archive.h"
#include "hub/call_queue.h"
#include "hub/doctor_checks.h"
#include "hub/hub_calls.h"
#include "hub/hub_settings.h"
#include "hub/request_gate.h"
#include "hub/session_numbers.h"
#include "hub/till_tokens.h"
#include "hub/vault_sender.h"

// What a call comes to: the reply (status 200), or the hub's refusal.
struct CallAnswer {
  int status = 200;
  SatReply reply;
  std::string error;      // the refusal, for a person
  int retryAfter = 0;     // seconds, with 503
};

class Hub {
 public:
  explicit Hub(HubSettings settings);
  // The state folder (held against another hub), the session numbers, the
  // audit log, the tokens and the names served; false with the reason.
  bool Open(std::string* error);
  const HubSettings& settings() const { return settings_; }
  const TillTokens& tokens() const { return tokens_; }
  const RequestGate& gate() const { return gate_; }

  // Calls f for the till with the values of its fields.
  CallAnswer Call(const SatFunction& f, int till, const TillValues& values);
  // The status page, its facts in the HTML itself.
  std::string StatusPage();
  // The address the hub serves at, for the status page, once it listens.
  void Listening(const std::string& url);

 private:
  std::string Code();
  // The shop of a sale's or cancellation's reply, kept for the status page.
  void NoteShop(const SatReply& reply);
  std::string ShopRow();
  int TimeoutSeconds(const SatFunction& f) const;
  HubSettings settings_;
  // The reply is kept before it goes to the till; a failure is said, never
  // the till's. Its archive name (empty for a function not archived) and
  // its file (empty where it could not be kept).
  struct Kept {
    std::string name, path;
  };
  Kept Archive(const SatFunction& f, int session, const SatReply& reply);
  SessionNumbers sessions_;
  AuditLog audit_;
  HubArchive archive_;
  std::unique_ptr<ReceiptPrinter> printer_;  // with --print
  std::unique_ptr<VaultSender> vault_;       // with --vault
  TillTokens tokens_;
  RequestGate gate_;
  std::unique_ptr<CallQueue> queue_;
  std::mutex mu_;
  std::string code_;              // changes with a TrocarCodigoDeAtivacao through the hub
  SatReply lastStatus_;           // the device's last ConsultarStatusOperacional reply
  HubClock::time_point lastStatusAt_{};
  std::string address_;
  std::string archiveFailure_;    // the last reply that could not be kept, until one is
  std::string shopCnpj_, shopName_;  // of the last coupon seen, or the device's last fiscal session
  bool shopAsked_ = false;
  std::mutex doctorMu_;              // apart from mu_: the calls never wait for the doctor
  std::vector<DoctorLine> doctor_;   // the doctor's last report
  HubClock::time_point doctorAt_{};
};
