/*
 * Sorts one reply's text into coupon, no coupon or damaged through checks that each rely on those
 * before, from the failure text down to the key and kind, and calls it a coupon only after the
 * last.
 */
#include "archive/archived_reply.h"

#include <vector>

#include "common/base64.h"
#include "common/sat_reply.h"

namespace {

// Starts from a new reply, so a session, code or XML already read is dropped and the caller gets
// only the reason.
ArchivedReply Damaged(std::string why) {
  ArchivedReply r;
  r.why = std::move(why);
  return r;
}

}  // namespace

ArchivedReply ReadArchivedReply(std::string_view text) {
  ArchivedReply r;
  if (IsLibraryFailure(text)) {
    r.kind = ArchivedKind::kNoCoupon;
    r.why = "the library's failure text: " + std::string(text.substr(0, text.find('\n')));
    return r;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const std::vector<std::string_view> f = ReplyFields(text);
  if (f.size() < 2 || f[1].size() != 5 || !AllDigits(f[1])) return Damaged("not a device's reply");
  r.session = std::string(f[0]);
  r.code = std::string(f[1]);
  if (r.code != "06000" && r.code != "07000") {
    r.kind = ArchivedKind::kNoCoupon;
    r.why = "return code " + r.code;
    return r;
  }
  if (f.size() < 7 || f[6].empty()) return Damaged("a " + r.code + " reply without its CF-e");
  if (!DecodeDeviceBase64(f[6], &r.xml)) return Damaged("the CF-e's Base64 is cut short or damaged");
  std::string why;
  if (!ReadCoupon(r.xml, &r.coupon, &why)) return Damaged("the CF-e cannot be read: " + why);
  if (r.coupon.key.empty()) return Damaged("the CF-e has no access key");
  // 06000 must hold a sale and 07000 a cancellation; a mismatch is damage, since the file name
  // follows the document, not the code.
  if (r.coupon.cancellation != (r.code == "07000"))
    return Damaged("a " + r.code + " reply holding a " + (r.coupon.cancellation ? "cancellation" : "sale"));
  r.kind = ArchivedKind::kCoupon;
  return r;
}

std::string CouponFileName(const Coupon& coupon) {
  return (coupon.cancellation ? "ADC" : "CFe") + coupon.key + ".xml";
}

std::string IssuedAt(const Coupon& c) {
  // 20240131 and 094500 give 2024-01-31T09:45:00; fields of other lengths are joined as they are.
  if (c.dEmi.size() != 8 || c.hEmi.size() != 6) return c.dEmi + c.hEmi;
  return c.dEmi.substr(0, 4) + "-" + c.dEmi.substr(4, 2) + "-" + c.dEmi.substr(6, 2) + "T" + c.hEmi.substr(0, 2) + ":" +
         c.hEmi.substr(2, 2) + ":" + c.hEmi.substr(4, 2);
}
