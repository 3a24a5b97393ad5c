// The status page: the device's state, the last calls and the queue, written
// into the HTML on the server (no script fills it in), refreshing itself.
#include <string>

#include "hub/hub.h"
#include "status/operational_status.h"
#include "xml/xml.h"

namespace {

constexpr auto kStatusAge = std::chrono::seconds(10);
constexpr auto kDoctorAge = std::chrono::seconds(60);

std::string Row(const std::string& name, const std::string& value, const char* id) {
  return "<tr><th>" + HtmlEscaped(name) + "</th><td id=\"" + id + "\">" + HtmlEscaped(value) + "</td></tr>\n";
}

std::string DeviceRows(const std::string& reply) {
  OperationalStatus st;
  std::string why;
  if (reply.empty()) return Row("device", "not asked yet", "device");
  if (!ReadOperationalStatus(reply, &st, &why)) return Row("device", why, "device");
  const long waiting = WaitingCoupons(st);
  const std::string state = st.at("ESTADO_OPERACAO");
  return Row("serial number", st.at("NSERIE"), "serial") + Row("firmware", st.at("VER_SB"), "firmware") +
         Row("layout", st.at("VER_LAYOUT"), "layout") +
         Row("state", state + (state == "0" ? " (unblocked)" : " (blocked)"), "state") +
         Row("coupons waiting to be sent", waiting < 0 ? "some" : std::to_string(waiting), "waiting") +
         Row("last contact with the tax office", ReadableStamp(st.at("DH_ULTIMA")), "last-contact") +
         Row("certificate expires", ReadableStamp(st.at("CERT_VENCIMENTO")), "certificate") +
         Row("device clock", ReadableStamp(st.at("DH_ATUAL")), "clock");
}

}  // namespace

std::string Hub::StatusPage() {
  std::string reply;
  bool stale = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    reply = lastStatus_;
    stale = HubClock::now() - lastStatusAt_ > kStatusAge;
  }
  // The page asks the device itself at most every ten seconds, as one more call in the queue.
  if (stale && !Code().empty()) {
    const CallAnswer a = Call(*FunctionByName("ConsultarStatusOperacional"), kHubOwnCalls, {});
    if (a.status == 200) reply = a.reply;
    std::lock_guard<std::mutex> lock(mu_);
    lastStatus_ = reply;
    lastStatusAt_ = HubClock::now();
  }
  std::vector<DoctorLine> doctor;
  {
    std::lock_guard<std::mutex> lock(doctorMu_);
    if (doctor_.empty() || HubClock::now() - doctorAt_ > kDoctorAge) {
      doctor_ = RunDoctorBeside();
      doctorAt_ = HubClock::now();
    }
    doctor = doctor_;
  }
  std::string checks;
  for (const DoctorLine& d : doctor)
    checks += "<tr><td>" + HtmlEscaped(d.check) + "</td><td class=\"" + HtmlEscaped(d.verdict) + "\">" + HtmlEscaped(d.verdict) +
              "</td><td>" + HtmlEscaped(d.summary) + "</td></tr>\n";
  std::string calls;
  for (const AuditEntry& e : audit_.Recent())
    calls += "<tr><td>" + HtmlEscaped(e.time) + "</td><td>" + (e.till == kHubOwnCalls ? "hub" : std::to_string(e.till)) +
             "</td><td>" + HtmlEscaped(e.function) + "</td><td>" + std::to_string(e.session) + "</td><td>" +
             HtmlEscaped(e.code) + "</td><td>" + std::to_string(e.ms) + " ms</td><td>" + std::to_string(e.status) +
             "</td></tr>\n";
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"refresh\" content=\"10\"><title>tavsat-hub</title>"
         "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin-bottom:1.5em}"
         "th,td{border:1px solid #999;padding:.3em .8em;text-align:left}th{background:#eee}</style></head><body>\n"
         "<h1>tavsat-hub</h1>\n<h2>Device</h2>\n<table>\n" +
         (Code().empty() ? Row("device", "no activation code: the hub cannot ask", "device") : DeviceRows(reply)) +
         "</table>\n<h2>Queue</h2>\n<p id=\"queue\">" + std::to_string(queue_->Waiting()) +
         " calls waiting</p>\n<h2>Last calls</h2>\n<table id=\"calls\">\n<tr><th>time</th><th>till</th><th>function</th>"
         "<th>session</th><th>return code</th><th>duration</th><th>HTTP</th></tr>\n" + calls +
         "</table>\n<h2>The doctor's checks</h2>\n<table id=\"doctor\">\n<tr><th>check</th><th>verdict</th>"
         "<th>summary</th></tr>\n" + checks + "</table>\n</body></html>\n";
}
