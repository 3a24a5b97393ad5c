/*
 * Splits a device's status reply into a map of named fields, from which WaitingCoupons counts the
 * coupons between two access keys. The two stamp functions stand apart and turn the digits of a
 * local time into seconds or readable text. ReadOperationalStatus has to succeed first: a field
 * the map lacks reads as empty, so an empty map counts as no coupons waiting.
 */
#include "status/operational_status.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "common/sat_reply.h"

namespace {

// The fields after the five of every reply, in their order.
constexpr const char* kNames[] = {
    "NSERIE",      "TIPO_LAN",      "LAN_IP",          "LAN_MAC",         "LAN_MASK", "LAN_GW",
    "LAN_DNS_1",   "LAN_DNS_2",     "STATUS_LAN",      "NIVEL_BATERIA",   "MT_TOTAL", "MT_USADA",
    "DH_ATUAL",    "VER_SB",        "VER_LAYOUT",      "ULTIMO_CF_E_SAT", "LISTA_INICIAL", "LISTA_FINAL",
    "DH_CFE",      "DH_ULTIMA",     "CERT_EMISSAO",    "CERT_VENCIMENTO", "ESTADO_OPERACAO"};
constexpr size_t kNamed = sizeof kNames / sizeof kNames[0];
constexpr size_t kListaFinal = 17;

// The coupon number (nCF) of an access key, with or without its "CFe".
long CouponNumber(std::string key) {
  // A key is 44 digits, or 47 characters with its prefix; the six digits from index 31 are the
  // number. Anything else, an empty key included, gives -1.
  if (key.size() == 47) key = key.substr(3);
  if (key.size() != 44 || !AllDigits(key)) return -1;
  return std::stol(key.substr(31, 6));
}

}  // namespace

std::string OperationalStatus::at(const std::string& name) const {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

bool ReadOperationalStatus(const std::string& reply, OperationalStatus* status, std::string* error) {
  std::string_view line(reply);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::vector<std::string_view> f = ReplyFields(line);
  if (f.size() < 3 || f[1] != "10000") {
    *error = AnswerOf(line);
    return false;
  }
  // LISTA_FINAL is the one field that may be absent, so 28 or 27 fields are accepted.
  const bool withoutListaFinal = f.size() == 5 + kNamed - 1;
  if (f.size() != 5 + kNamed && !withoutListaFinal) {
    *error = "a status reply of " + std::to_string(f.size()) + " fields, not " + std::to_string(5 + kNamed);
    return false;
  }
  status->fields.clear();
  size_t at = 5;
  for (size_t i = 0; i < kNamed; ++i) {
    // The name is skipped but at stays: with 27 fields, f[22] goes to DH_CFE and not to
    // LISTA_FINAL, and the later names keep in step.
    if (i == kListaFinal && withoutListaFinal) continue;
    status->fields[kNames[i]] = std::string(f[at++]);
  }
  return true;
}

long WaitingCoupons(const OperationalStatus& status) {
  const std::string first = status.at("LISTA_INICIAL"), last = status.at("LISTA_FINAL");
  if (first.empty() && last.empty()) return 0;
  // From 999998 to 2 the result is (2 - 999998 + 999999) % 999999 + 1 = 4 coupons; equal numbers
  // give 1. With just one of the two keys present, the empty one leads to -1.
  const long a = CouponNumber(first), b = CouponNumber(last);
  if (a < 0 || b < 0) return -1;
  // Coupon numbers run from 1 to 999999 and start again.
  return (b - a + 999999) % 999999 + 1;
}

bool LocalStampSeconds(const std::string& stamp, std::int64_t* seconds) {
  if ((stamp.size() != 8 && stamp.size() != 14) || !AllDigits(stamp)) return false;
  std::tm tm{};
  tm.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
  tm.tm_mday = std::stoi(stamp.substr(6, 2));
  if (stamp.size() == 14) {
    tm.tm_hour = std::stoi(stamp.substr(8, 2));
    tm.tm_min = std::stoi(stamp.substr(10, 2));
    tm.tm_sec = std::stoi(stamp.substr(12, 2));
  }
  tm.tm_isdst = -1;
  // mktime rewrites tm in place, so the month and day asked for are kept to compare: 20230230
  // comes back as 2 March.
  const int month = tm.tm_mon, day = tm.tm_mday;
  const std::time_t t = std::mktime(&tm);
  // mktime moves an impossible date (30 February) on: that is no date.
  if (t == static_cast<std::time_t>(-1) || tm.tm_mon != month || tm.tm_mday != day) return false;
  *seconds = static_cast<std::int64_t>(t);
  return true;
}

std::string ReadableStamp(const std::string& stamp) {
  std::int64_t ignored = 0;
  if (!LocalStampSeconds(stamp, &ignored)) return stamp;
  std::string out = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2);
  if (stamp.size() == 14) out += " " + stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
  return out;
}
