/*
 * Decides whether a coupon's fields fit the vault and builds the record that is stored.
 * KeepingProblem has to come first: ToKeep cuts the month out of the key unchecked, so it relies
 * on a coupon that has passed. Neither function parses the XML or touches the database.
 */
#include "lib/store/kept_coupon.h"

#include <algorithm>
#include <chrono>

#include "lib/kept/archived_reply.h"

namespace {

bool Digits(const std::string& s, std::size_t min, std::size_t max) {
  return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Needs digits in that range, since std::stoi throws when it finds no number; callers test with
// Digits first.
int Number(const std::string& s, std::size_t from, std::size_t n) { return std::stoi(s.substr(from, n)); }

// "20YY-MM-01" of the key's AAMM digits.
std::string KeyMonth(const std::string& key) { return "20" + key.substr(2, 2) + "-" + key.substr(4, 2) + "-01"; }

}  // namespace

std::string KeepingProblem(const Coupon& c) {
  if (!Digits(c.key, 44, 44)) return "its key is not 44 digits";
  // A key that starts 352304 gives month 4 here and, in ToKeep, the key month 2023-04-01.
  const int month = Number(c.key, 4, 2);
  if (month < 1 || month > 12) return "its key holds no month (AAMM " + c.key.substr(2, 4) + ")";
  if (!Digits(c.issuerCnpj, 14, 14)) return "its issuer's CNPJ is not 14 digits";
  if (!Digits(c.nserieSAT, 1, 9)) return "its device serial is not digits";
  if (!Digits(c.nCFe, 1, 6)) return "its number (nCFe) is not 1 to 6 digits";
  if (!Digits(c.dEmi, 8, 8) || !Digits(c.hEmi, 6, 6)) return "its issue date or time is not digits";
  using namespace std::chrono;
  // Digits alone would admit 20230230; ok() refuses it, as February has no day 30.
  const year_month_day day{year{Number(c.dEmi, 0, 4)}, std::chrono::month{unsigned(Number(c.dEmi, 4, 2))},
                           std::chrono::day{unsigned(Number(c.dEmi, 6, 2))}};
  if (!day.ok() || Number(c.hEmi, 0, 2) > 23 || Number(c.hEmi, 2, 2) > 59 || Number(c.hEmi, 4, 2) > 59)
    return "its issue date " + c.dEmi + " " + c.hEmi + " is no date";
  // A sale skips this test whatever chCanc holds; ToKeep then stores an empty cancels for it.
  if (c.cancellation && (!Digits(c.chCanc, 44, 44) || Number(c.chCanc, 4, 2) < 1 || Number(c.chCanc, 4, 2) > 12))
    return "it cancels no key of a sale";
  return {};
}

KeptCoupon ToKeep(const Coupon& c, std::string xml, std::string sha256, std::string session, std::string source) {
  KeptCoupon k;
  k.key = c.key;
  k.keyMonth = KeyMonth(c.key);
  k.kind = c.cancellation ? "cancellation" : "sale";
  k.cnpj = c.issuerCnpj;
  k.serial = c.nserieSAT;
  k.number = c.nCFe;
  k.issued = IssuedAt(c);
  k.total = c.vCFe;
  k.buyer = c.buyer();
  k.session = std::move(session);
  k.source = std::move(source);
  k.cancels = c.cancellation ? c.chCanc : "";
  k.sha256 = std::move(sha256);
  k.xml = std::move(xml);
  k.fileName = CouponFileName(c);
  return k;
}
