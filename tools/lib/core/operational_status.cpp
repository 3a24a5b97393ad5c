#include "lib/core/operational_status.h"

#include <cstdio>
#include <ctime>

namespace {

// The coupon number (nCF) of an access key, with or without its "CFe".
long CouponNumber(std::string key) {
  if (key.size() == 47) key = key.substr(3);
  if (key.size() != 44 || !AllDigits(key)) return -1;
  return std::stol(key.substr(31, 6));
}

}  // namespace

std::string OperationalStatus::at(const std::string& name) const {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

bool ReadOperationalStatus(const SatReply& reply, OperationalStatus* status, std::string* error) {
  if (reply.code != "10000") {
    *error = reply.answer();
    return false;
  }
  const std::size_t named = reply.function->reply.fields.size();
  if (reply.fieldCount != 2 + named && reply.fieldCount + 1 != 2 + named) {
    *error = "a status reply of " + std::to_string(reply.fieldCount) + " fields, not " + std::to_string(2 + named);
    return false;
  }
  status->fields.clear();
  for (const auto& [field, value] : reply.fields)
    if (FunctionOwn(*field)) status->fields[field->name] = value;
  return true;
}

long WaitingCoupons(const OperationalStatus& status) {
  const std::string first = status.at("LISTA_INICIAL"), last = status.at("LISTA_FINAL");
  if (first.empty() && last.empty()) return 0;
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
