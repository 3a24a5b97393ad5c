// The checks that need the activation code: what the device's own status
// says of its coupons, its certificate, its clock and its link to the tax
// office, each failing with its cause named.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "doctor/doctor.h"
#include "lib/core/operational_status.h"
#include "lib/core/sat_library.h"

namespace {

// Asks the device for its operational status once and judges four things from the answer: waiting
// coupons, certificate, clock and last contact. CheckDeviceStatus makes the call and parses the
// reply; only a status that parses reaches the four judges, which look fields up by name. The
// three that deal in time share one reading of the till's clock and turn stamps into seconds
// through Moment, which fills in the failure itself when a stamp cannot be read. If the call or
// the parsing fails, a single failed finding replaces all four.
constexpr std::int64_t kDay = 86400;
// Certificate's summary spells this number out as text, and LastContact does the same with its
// limit of 10, so a changed constant needs its wording changed too.
constexpr std::int64_t kCertificateWarningDays = 60;
// One hour in either direction, with exactly 3600 seconds still accepted.
constexpr std::int64_t kClockToleranceSeconds = 3600;
// A device that has not reached the tax office for this long blocks itself.
constexpr std::int64_t kContactLimitDays = 10;

Finding Waiting(const OperationalStatus& st) {
  Finding f{"coupons waiting", Verdict::kPass, "none waits to be sent to the tax office", {}, ""};
  // Zero means none, a positive number is the count, and a negative one means that coupons wait
  // but their number is not known, which is worded as "some".
  const long n = WaitingCoupons(st);
  if (n == 0) return f;
  f.verdict = Verdict::kFail;
  f.summary = (n > 0 ? std::to_string(n) : std::string("some")) + " coupon" + (n == 1 ? "" : "s") +
              " wait to be sent to the tax office";
  // The first and last entries of the device's list are quoted as they came, so that the waiting
  // coupons can be identified.
  f.details = {"LISTA_INICIAL " + st.at("LISTA_INICIAL"), "LISTA_FINAL " + st.at("LISTA_FINAL")};
  f.advice = "connect the device to the network so that it sends them (TesteFimAFim sends them at once)";
  return f;
}

// The moment of one of the status's stamps; false, with f failed, when the
// device gives none that can be read.
bool Moment(const OperationalStatus& st, const char* field, const char* what, const char* advice, Finding* f,
            std::int64_t* at) {
  if (LocalStampSeconds(st.at(field), at)) return true;
  f->verdict = Verdict::kFail;
  f->summary = std::string("the device gives no readable ") + what + " (" + field + " \"" + st.at(field) + "\")";
  f->advice = advice;
  return false;
}

Finding Certificate(const OperationalStatus& st, std::int64_t now) {
  Finding f{"certificate", Verdict::kPass, "", {}, ""};
  const std::string expiry = st.at("CERT_VENCIMENTO");
  std::int64_t at = 0;
  if (!Moment(st, "CERT_VENCIMENTO", "expiry", "ask the device's maker: a device must tell its certificate's expiry", &f,
              &at))
    return f;
  // Division drops the part of a day: 59 days and 23 hours count as 59 and fail, while exactly 60
  // days pass.
  const std::int64_t days = (at - now) / kDay;
  f.summary = "expires on " + ReadableStamp(expiry) + ", in " + std::to_string(days) + " days";
  if (days >= kCertificateWarningDays) return f;
  f.verdict = Verdict::kFail;
  // Builds on the summary set above, so that one has to be written before the limit is tested.
  f.summary = days < 0 ? "expired on " + ReadableStamp(expiry) : f.summary + " (fewer than 60)";
  f.advice = "renew the device's certificate (a new ICP-Brasil certificate through ComunicarCertificadoICPBRASIL) "
             "before it expires: a device with an expired certificate issues no coupon";
  return f;
}

std::string Minutes(std::int64_t n) { return std::to_string(n) + (n == 1 ? " minute" : " minutes"); }

Finding Clock(const OperationalStatus& st, std::int64_t now) {
  Finding f{"device clock", Verdict::kPass, "", {}, ""};
  std::int64_t at = 0;
  if (!Moment(st, "DH_ATUAL", "time", "ask the device's maker", &f, &at)) return f;
  // Positive when the device is ahead of the till, negative when it is behind; the sign later
  // chooses the wording.
  const std::int64_t off = at - now;
  const std::int64_t minutes = (off < 0 ? -off : off) / 60;
  // Whole minutes are rounded down, so one is added to give a true upper bound: 90 seconds off is
  // 1 minute here and reads "within 2 minutes".
  f.summary = "within " + Minutes(minutes + 1) + " of the till's clock";
  // Tested in seconds, not in the rounded minutes: 3601 seconds still makes 60 minutes but fails.
  if (off <= kClockToleranceSeconds && -off <= kClockToleranceSeconds) return f;
  f.verdict = Verdict::kFail;
  f.summary = Minutes(minutes) + " " + (off > 0 ? "ahead of" : "behind") + " the till's clock (device " +
              ReadableStamp(st.at("DH_ATUAL")) + ")";
  f.advice = "the device takes its time from the tax office when it connects: connect it to the network; check the "
             "till's own clock and time zone";
  return f;
}

Finding LastContact(const OperationalStatus& st, std::int64_t now) {
  Finding f{"last contact", Verdict::kPass, "", {}, ""};
  std::int64_t at = 0;
  if (!Moment(st, "DH_ULTIMA", "last contact", "connect the device to the network and run TesteFimAFim", &f, &at))
    return f;
  // Time past, so the subtraction runs the other way from Certificate's. Part days are dropped: 10
  // days and 23 hours count as 10 and pass, 11 full days fail.
  const std::int64_t days = (now - at) / kDay;
  f.summary = "with the tax office on " + ReadableStamp(st.at("DH_ULTIMA")) + ", " + std::to_string(days) + " days ago";
  if (days <= kContactLimitDays) return f;
  f.verdict = Verdict::kFail;
  f.summary += " (more than 10)";
  f.advice = "connect the device to the network: after 10 days without reaching the tax office it blocks itself";
  return f;
}

}  // namespace

std::vector<Finding> CheckDeviceStatus(const TillView& till, const std::string& code) {
  Finding failed{"device status", Verdict::kFail, "", {}, ""};
  // Must come before the call, which would otherwise create the file whose absence is being
  // reported. RunChecks sets this flag for a library that does not use SAT.ini.
  if (!till.iniReadable) {
    failed.summary = "not asked: without SAT.ini the call would write one from the template";
    failed.advice = "see SAT.ini above";
    return {failed};
  }
  // A missing export is turned into text and takes the same way through the parser as a reply, so
  // both kinds of failure are reported in one place.
  const std::string reply =
      CallSat("ConsultarStatusOperacional", {{DrawSession()}, {code}}).value_or("the library exports no ConsultarStatusOperacional");
  OperationalStatus st;
  std::string why;
  if (!ReadOperationalStatus(ReadSatReply(reply), &st, &why)) {
    // The cause may quote what the device sent, so its length is capped at 200 characters.
    failed.summary = "ConsultarStatusOperacional: " + why.substr(0, 200);
    failed.advice = "a wrong activation code gives 10001; a \"SAT Erro[\" text names the step that failed";
    return {failed};
  }
  // Read once, after the reply has arrived, so that all the time checks measure from the same
  // moment.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  return {Waiting(st), Certificate(st, now), Clock(st, now), LastContact(st, now)};
}
