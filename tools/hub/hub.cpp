/*
 * Carries one till's call from session number to audited reply: the call gets a number and a
 * deadline, waits its turn in the queue and goes to the library, and its reply is archived,
 * audited and, for a coupon, queued for the printer before it is returned. Open must succeed
 * before the first Call, since it makes the queue that Call runs its job on. The activation code,
 * the noted shop, the address and the last archive failure are shared between threads under mu_,
 * which is held here only to copy or assign them, not during a device call or a disk write.
 */
#include "hub/hub.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "lib/core/whole_file.h"
#include "tools/platform/calendar_tm.h"
#include "tools/platform/platform_tools.h"
#include "tavsat_shared.h"

namespace {

constexpr auto kLockWait = std::chrono::seconds(3);      // the library's device lock
constexpr auto kBusyPause = std::chrono::milliseconds(500);

// Calls are audited from several threads at once: the local time of each
// is its own, never the C library's one shared record.
std::string Now() {
  const std::tm tm = tplat::TmOf(tplat::LocalNow());
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// Only the last three of exactly five characters count: 06098 is busy, 06000 is not. A code of
// another length, an empty one included, is not busy and so is not asked again.
bool Busy(const SatReply& reply) { return reply.code.size() == 5 && reply.code.compare(2, 3, "098") == 0; }

}  // namespace

// settings_ is declared before code_ in the class, so it is already filled when code_ copies from
// it; the parameter has been moved from by then.
Hub::Hub(HubSettings settings) : settings_(std::move(settings)), code_(settings_.activationCode) {}

bool Hub::Open(std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(settings_.stateDir, ec);
  // The folder's presence decides, not what create_directories reported, so a folder that already
  // exists is accepted.
  if (!std::filesystem::is_directory(settings_.stateDir, ec)) {
    *error = "cannot make the state folder " + settings_.stateDir;
    return false;
  }
  const std::filesystem::path state(settings_.stateDir);
  // Two hubs on one folder would hand out the same session numbers.
  std::string holder;
  std::intptr_t held = -1;  // held for the hub's life
  // Taken before any state file is opened, so a second hub stops here without touching the session
  // numbers. An error left empty is read as "another hub holds it"; any other text is passed on
  // unchanged.
  if (!tplat::HoldLockFile((state / "hub.lock").string(), &held, &holder, error)) {
    if (error->empty())
      *error = "the state folder " + settings_.stateDir + " is held by another running hub" +
               (holder.empty() ? std::string() : " (process " + holder + ")") + ": give each hub its own --state";
    return false;
  }
  if (!sessions_.Open((state / "sessions.txt").string(), error) || !audit_.Open((state / "audit.log").string(), error) ||
      !archive_.Open(ArchiveFolder(settings_), error))
    return false;
  if (!settings_.tokenFile.empty() && !tokens_.Load(settings_.tokenFile, error)) return false;
  // Without a destination printer_ stays null, and Call tests for that; with one, a null from Make
  // ends Open. The vault below follows the same rule.
  if (!settings_.print.destination.empty() &&
      !(printer_ = ReceiptPrinter::Make(settings_.print, (state / "print-queue").string(), (state / "receipts-kept").string(),
                                        error)))
    return false;
  if (!settings_.vault.empty() &&
      !(vault_ = VaultSender::Make(settings_.vault, (state / "vault-queue").string(), (state / "vault-refused").string(),
                                   error)))
    return false;
  gate_ = MakeGate(settings_.listen, tplat::MachineHostNames(), settings_.allowHosts, settings_.allowOrigins);
  queue_ = std::make_unique<CallQueue>(settings_.queueLimit);
  return true;
}

std::string Hub::Code() {
  std::lock_guard<std::mutex> lock(mu_);
  return code_;
}

// SAT.ini is read again at every call, so an edited timeout counts from the next one. A missing
// file or entry, or a value that atoi turns into zero or less, gives the function's own default.
int Hub::TimeoutSeconds(const SatFunction& f) const {
  std::string ini, value;
  if (ReadWhole("SAT.ini", &ini) && LookUpIniValue(ini, "SAT_TIMEOUT", f.name, &value) == IniLookup::kFound &&
      std::atoi(value.c_str()) > 0)
    return std::atoi(value.c_str());
  return f.defaultTimeoutS;
}

CallAnswer Hub::Call(const SatFunction& f, int till, const TillValues& values) {
  CallAnswer a;
  AuditEntry entry{Now(), till, f.name, 0, "", 0, 0};
  std::string why;
  // Tested before Next, so a function the library lacks uses up no session number; its audit entry
  // keeps session 0.
  if (!SatHas(f)) {
    a.status = 501;
    a.error = MissingText(f);
  } else if (!sessions_.Next(till, &entry.session, &why)) {
    a.status = 500;
    a.error = "the session numbers cannot be kept: " + why;
  } else {
    const auto t0 = HubClock::now();
    const int timeout = TimeoutSeconds(f);
    // Waiting in the queue counts too: with a timeout of 10 s, the call has 13 s from t0 for its
    // turn, its answer and any repeats.
    const auto deadline = t0 + std::chrono::seconds(timeout) + kLockWait;
    const std::string code = Code();
    const int session = entry.session;
    // The device's busy reply is asked again, with the same session, while
    // time is left; its CF-e is read once the device is free for the next call.
    auto job = [&f, session, code, values, deadline] {
      SatReply reply = ReadSatReplyHead(CallLibrary(f, session, code, values));
      // A repeat must start before the deadline. With 13 s allowed, a busy reply at 12.4 s is
      // asked again at 12.9 s, but one at 12.6 s is returned as it stands.
      while (Busy(reply) && HubClock::now() + kBusyPause < deadline) {
        std::this_thread::sleep_for(kBusyPause);
        reply = ReadSatReplyHead(CallLibrary(f, session, code, values));
      }
      return reply;
    };
    switch (queue_->Run(job, deadline, &a.reply)) {
      case CallQueue::Outcome::kDone: break;
      case CallQueue::Outcome::kFull:
        a.status = 503;
        a.retryAfter = 2;
        a.error = "the device's queue is full (" + std::to_string(settings_.queueLimit) + " calls wait)";
        break;
      case CallQueue::Outcome::kLate:
        a.status = 504;
        a.error = "the device did not answer within " + std::to_string(timeout) + " s and the lock's 3 s";
        break;
    }
    // Includes the wait in the queue and the busy pauses, not just the device's own time.
    entry.ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(HubClock::now() - t0).count());
  }
  ReadReplyDocument(&a.reply);
  const Kept kept = a.status == 200 ? Archive(f, entry.session, a.reply) : Kept{};
  entry.code = a.reply.codeOrFailure();
  entry.status = a.status;
  // Refusals made in this method are audited as well, with their status.
  audit_.Write(entry);
  if (a.status == 200 && a.reply.issued()) {
    NoteShop(a.reply);
    // A till's session query prints its coupon too (a sale whose reply the
    // till lost); it has no archive file. The status page's own query prints nothing.
    if (printer_ && till != kHubOwnCalls && !printer_->Print(kept.name.empty() ? std::string(f.name) + "-" + std::to_string(entry.session) + ".sat"
                                                         : kept.name,
                                     kept.path, a.reply, &why))
      std::fprintf(stderr, "tavsat-hub: the receipt of session %d was not queued for the printer: %s\n", entry.session,
                   why.c_str());
  }
  // The new code is adopted only once the device has confirmed the change with 18000; a failed
  // change leaves the old one in use. values must hold novo_codigo_ativacao, as at() throws
  // otherwise.
  if (a.status == 200 && std::string(f.name) == "TrocarCodigoDeAtivacao" && entry.code == "18000") {
    std::lock_guard<std::mutex> lock(mu_);
    code_ = values.at("novo_codigo_ativacao");
  }
  return a;
}

Hub::Kept Hub::Archive(const SatFunction& f, int session, const SatReply& reply) {
  const std::string name = HubArchive::NameOf(f.name, session);
  if (name.empty()) return {};
  std::string why, vaultWhy;
  const bool kept = archive_.Keep(name, reply.text, &why);
  if (!kept) std::fprintf(stderr, "tavsat-hub: the reply of session %d was not archived: %s\n", session, why.c_str());
  // The vault's queue names the archive's file; where the archive failed, it
  // keeps a copy of its own: a full archive disk stops neither.
  if (vault_ && !vault_->Queue(name, kept ? archive_.PathOf(name) : std::string(), reply, &vaultWhy))
    std::fprintf(stderr, "tavsat-hub: the reply of session %d was not queued for the vault: %s\n", session,
                 vaultWhy.c_str());
  // Locked only after the files are written, so a slow disk does not hold up threads that need
  // mu_.
  std::lock_guard<std::mutex> lock(mu_);
  // A reply that is kept clears the failure noted before it.
  archiveFailure_ = kept ? "" : "session " + std::to_string(session) + " (" + f.name + "): " + why;
  return {name, kept ? archive_.PathOf(name) : std::string()};
}

void Hub::Listening(const std::string& url) {
  std::lock_guard<std::mutex> lock(mu_);
  address_ = url;
}

void Hub::NoteShop(const SatReply& reply) {
  const Coupon* c = reply.coupon();
  // A reply without a coupon or an issuer CNPJ leaves the shop noted earlier in place.
  if (c == nullptr || c->issuerCnpj.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  shopCnpj_ = c->issuerCnpj;
  if (!c->issuerName.empty()) shopName_ = c->issuerName;
}
