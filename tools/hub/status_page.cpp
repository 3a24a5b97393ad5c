// The status page: the device's state, the last calls and the queue, written
// into the HTML on the server (no script fills it in), refreshing itself.
#include <algorithm>
#include <string>

#include "lib/core/sat_library.h"
#include "hub/hub.h"
#include "lib/core/operational_status.h"
#include "tavsat.h"
#include "lib/core/html_escaped.h"

namespace {

// How old the device's last answer may be before StatusPage asks again; pages opened within that
// time share it.
constexpr auto kStatusAge = std::chrono::seconds(10);
// Longer than the page's own refresh of ten seconds, so most reloads show the results of an
// earlier run.
constexpr auto kDoctorAge = std::chrono::seconds(60);

// name and value are escaped here, so callers pass plain text; id goes in as it is and must be a
// literal that needs no escaping.
std::string Row(const std::string& name, const std::string& value, const char* id) {
  return "<tr><th>" + HtmlEscaped(name) + "</th><td id=\"" + id + "\">" + HtmlEscaped(value) + "</td></tr>\n";
}

std::string DeviceRows(const SatReply& reply) {
  OperationalStatus st;
  std::string why;
  // An empty text means that no answer has been stored yet, which is told apart from an answer
  // that cannot be read: that one shows its reason.
  if (reply.text.empty()) return Row("device", "not asked yet", "device");
  if (!ReadOperationalStatus(reply, &st, &why)) return Row("device", why, "device");
  const long waiting = WaitingCoupons(st);
  const std::string state = st.at("ESTADO_OPERACAO");
  // A negative count from WaitingCoupons is shown as "some", since there is no number to give. Any
  // state other than "0" is shown as blocked.
  return Row("serial number", st.at("NSERIE"), "serial") + Row("firmware", st.at("VER_SB"), "firmware") +
         Row("layout", st.at("VER_LAYOUT"), "layout") +
         Row("state", state + (state == "0" ? " (unblocked)" : " (blocked)"), "state") +
         Row("coupons waiting to be sent", waiting < 0 ? "some" : std::to_string(waiting), "waiting") +
         Row("last contact with the tax office", ReadableStamp(st.at("DH_ULTIMA")), "last-contact") +
         Row("certificate expires", ReadableStamp(st.at("CERT_VENCIMENTO")), "certificate") +
         Row("device clock", ReadableStamp(st.at("DH_ATUAL")), "clock");
}

}  // namespace

std::string Hub::ShopRow() {
  std::string cnpj, name;
  bool asked = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    cnpj = shopCnpj_, name = shopName_, asked = shopAsked_;
    // Set under the same lock that read it, so of two pages loading at once only one asks the
    // device.
    shopAsked_ = true;
  }
  // Until a coupon passes, the device's last fiscal session names the shop (asked once).
  if (cnpj.empty() && !asked && !Code().empty()) {
    // mu_ is free during the call, so whatever else needs it does not wait for the device.
    const CallAnswer a = Call(*SatFunctionByName("ConsultarUltimaSessaoFiscal"), kHubOwnCalls, {});
    if (a.status == 200) NoteShop(a.reply);
    std::lock_guard<std::mutex> lock(mu_);
    // Read again, as the shop may have become known since the first look. If the call failed, cnpj
    // is still empty and the row says so.
    cnpj = shopCnpj_, name = shopName_;
  }
  if (cnpj.empty()) return Row("shop", "not known yet: no coupon issued", "shop");
  return Row("CNPJ", cnpj, "shop-cnpj") + Row("name", name, "shop-name");
}

namespace {

std::string DoctorRows(const std::vector<DoctorLine>& doctor) {
  std::string rows;
  for (const DoctorLine& d : doctor) {
    const bool failed = d.verdict == "fail";
    // The verdict is also the cell's class, which is how kStyle colours "fail". The advice is
    // shown for failed checks only; for the others the cell stays empty but is still there, so the
    // columns line up.
    rows += std::string(failed ? "<tr class=\"fail\">" : "<tr>") + "<td>" + HtmlEscaped(d.check) + "</td><td class=\"" +
            HtmlEscaped(d.verdict) + "\">" + HtmlEscaped(d.verdict) + "</td><td>" + HtmlEscaped(d.summary) + "</td><td>" +
            (failed ? HtmlEscaped(d.advice) : "") + "</td></tr>\n";
  }
  return rows;
}

// The library the hub calls, and where it keeps the coupons.
std::string LibraryLine(const std::string& archiveFolder) {
  const std::string& path = SatLibraryInUse().path;
  return "<p id=\"library\">calling " + HtmlEscaped(path.empty() ? "this project's own library" : path) +
         "; the coupons kept in " + HtmlEscaped(archiveFolder) + "</p>\n";
}

// The printer of the receipts, where the hub prints them.
std::string PrinterLine(const ReceiptPrinter* printer) {
  // Null when the hub prints no receipts: the line is then left out of the page.
  if (printer == nullptr) return {};
  return "<p id=\"printer\">printing the receipts on " + HtmlEscaped(printer->destination()) + ", " +
         std::to_string(printer->Waiting()) + " waiting</p>\n";
}

// The vault the coupons go on to, and how many wait.
std::string VaultLine(const VaultSender* vault) {
  if (vault == nullptr) return {};
  // Taken once, so that the test and the text below speak of the same fault even if the sender
  // changes it in between.
  const std::string fault = vault->LastFault();
  return "<p id=\"vault\">sending the coupons to the vault at " + HtmlEscaped(vault->target()) + ": " +
         std::to_string(vault->Waiting()) + " waiting, " + std::to_string(vault->Sent()) + " sent since start" +
         (fault.empty() ? "" : "; the last try: " + HtmlEscaped(fault)) + "</p>\n";
}

// What needs a person now, above everything else.
std::string Alerts(bool noCode, const std::string& archiveFailure, const std::string& printFault,
                   const std::vector<DoctorLine>& doctor) {
  // Each alert stands by itself, so several can show together; with nothing wrong the string stays
  // empty and the page has no alert block.
  std::string alerts;
  if (!printFault.empty())
    alerts += "<p class=\"alert\" id=\"printer-failed\">The last receipt was not printed: " + HtmlEscaped(printFault) +
              ". The till got its reply; print the kept receipt with tavsat-extrato --printer DEST FILE.</p>\n";
  if (!archiveFailure.empty())
    alerts += "<p class=\"alert\" id=\"archive-failed\">A reply was not archived: " + HtmlEscaped(archiveFailure) +
              ". The till got it; keep its coupon before the device's memory turns over, and free the archive's "
              "disk.</p>\n";
  if (noCode)
    alerts += "<p class=\"alert\" id=\"no-code\">No activation code: every call that needs one gets the device's "
              "xx001. Set TAVSAT_CODE (in /etc/tavsat-hub/environment for the service) and restart the hub.</p>\n";
  // Counts "fail" alone, the same test DoctorRows uses to mark a row, so the number agrees with
  // the marked rows below.
  const auto failed = std::count_if(doctor.begin(), doctor.end(), [](const DoctorLine& d) { return d.verdict == "fail"; });
  if (failed > 0)
    alerts += "<p class=\"alert\" id=\"doctor-failed\">" + std::to_string(failed) + " of the doctor's checks failed: "
              "what to do is beside each, below.</p>\n";
  return alerts;
}

// The hub's own calls carry till -1 (kHubOwnCalls) and are shown as "hub", since -1 would mean
// nothing to a reader.
std::string CallRows(const std::vector<AuditEntry>& recent) {
  std::string calls;
  for (const AuditEntry& e : recent)
    calls += "<tr><td>" + HtmlEscaped(e.time) + "</td><td>" + (e.till == kHubOwnCalls ? "hub" : std::to_string(e.till)) +
             "</td><td>" + HtmlEscaped(e.function) + "</td><td>" + std::to_string(e.session) + "</td><td>" +
             HtmlEscaped(e.code) + "</td><td>" + std::to_string(e.ms) + " ms</td><td>" + std::to_string(e.status) +
             "</td></tr>\n";
  return calls;
}

// The class names must match those written by Alerts and DoctorRows. td.fail needs !important
// because "tr.fail td" is the more specific selector and would otherwise give the verdict cell the
// pale background of its row.
constexpr char kStyle[] =
    "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin-bottom:1.5em}"
    "th,td{border:1px solid #999;padding:.3em .8em;text-align:left}th{background:#eee}"
    ".alert{background:#b00020;color:#fff;font-weight:bold;padding:.6em 1em}"
    "tr.fail td{background:#fde0e0}td.fail{background:#b00020!important;color:#fff;font-weight:bold}</style>";

}  // namespace

// Gathers everything first, each part copied under its own lock, then builds the page from the
// copies. A load can be slow: it may wait for a device call, for the doctor's checks and, through
// ShopRow, for one more call.
std::string Hub::StatusPage() {
  SatReply reply;
  bool stale = false;
  std::string address, archiveFailure;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Copied so that the lock can be dropped before the device is asked; the copy is also what the
    // page shows when it is not asked.
    reply = lastStatus_;
    stale = HubClock::now() - lastStatusAt_ > kStatusAge;
    address = address_;
    archiveFailure = archiveFailure_;
  }
  const bool noCode = Code().empty();
  // The page asks the device itself at most every ten seconds, as one more call in the queue.
  if (stale && !noCode) {
    const CallAnswer a = Call(*SatFunctionByName("ConsultarStatusOperacional"), kHubOwnCalls, {});
    // Any other status leaves the older reply in place. The time below is renewed all the same, so
    // a device that does not answer is asked again only after kStatusAge, not at each load.
    if (a.status == 200) reply = a.reply;
    std::lock_guard<std::mutex> lock(mu_);
    lastStatus_ = reply;
    lastStatusAt_ = HubClock::now();
  }
  std::vector<DoctorLine> doctor;
  {
    // Held while the checks run: a second page waits here and then takes the fresh result instead
    // of starting its own run. Being a lock apart from mu_, it does not hold up those who need
    // only that one.
    std::lock_guard<std::mutex> lock(doctorMu_);
    // The test for empty makes the first page run the checks whatever doctorAt_ holds.
    if (doctor_.empty() || HubClock::now() - doctorAt_ > kDoctorAge) {
      doctor_ = RunDoctorBeside();
      doctorAt_ = HubClock::now();
    }
    doctor = doctor_;
  }
  return std::string("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                     "<meta http-equiv=\"refresh\" content=\"10\"><title>tavsat-hub</title>") +
         kStyle + "</head><body>\n<h1>tavsat-hub</h1>\n<p id=\"hub\">" + HtmlEscaped(TAVSAT_VERSION_TEXT) +
         ", listening on " + HtmlEscaped(address) + "</p>\n" + LibraryLine(archive_.folder()) +
         PrinterLine(printer_.get()) + VaultLine(vault_.get()) + Alerts(noCode, archiveFailure, printer_ ? printer_->LastFault() : "", doctor) + "<h2>Shop</h2>\n<table>\n" +
         ShopRow() + "</table>\n<h2>Device</h2>\n<table>\n" +
         (noCode ? Row("device", "no activation code: the hub cannot ask", "device") : DeviceRows(reply)) +
         "</table>\n<h2>Queue</h2>\n<p id=\"queue\">" + std::to_string(queue_->Waiting()) +
         " calls waiting</p>\n<h2>Last calls</h2>\n<table id=\"calls\">\n<tr><th>time</th><th>till</th><th>function</th>"
         "<th>session</th><th>return code</th><th>duration</th><th>HTTP</th></tr>\n" + CallRows(audit_.Recent()) +
         "</table>\n<h2>The doctor's checks</h2>\n<table id=\"doctor\">\n<tr><th>check</th><th>verdict</th>"
         "<th>summary</th><th>what to do</th></tr>\n" + DoctorRows(doctor) + "</table>\n</body></html>\n";
}
