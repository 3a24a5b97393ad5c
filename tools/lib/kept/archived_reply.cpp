/*
 * Sorts a parsed reply into coupon, no coupon or damaged through a chain of checks, where the
 * first that applies decides and gives the reason. ReadArchivedReply parses a file's text and
 * hands the result to that same chain, so a reply read from disk and one in hand are judged alike.
 * The two helpers at the end turn a judged coupon into its file name and its time of issue.
 */
#include "lib/kept/archived_reply.h"

namespace {

ArchivedReply Judged(ArchivedKind kind, SatReply reply, std::string why) {
  return {kind, std::move(reply), std::move(why)};
}

}  // namespace

ArchivedReply KeptReplyOf(SatReply r) {
  using Fault = SatReply::Fault;
  if (r.libraryFailure) {
    // Keeps the first line of the text; without a newline find gives npos and substr takes the
    // whole.
    std::string why = "the library's failure text: " + r.text.substr(0, r.text.find('\n'));
    // The reason is built before this call, because r is moved from in it.
    return Judged(ArchivedKind::kNoCoupon, std::move(r), std::move(why));
  }
  if (!r.device) return Judged(ArchivedKind::kDamaged, std::move(r), "not a device's reply");
  if (!r.issued()) {
    std::string why = "return code " + r.code;
    return Judged(ArchivedKind::kNoCoupon, std::move(r), std::move(why));
  }
  // A copy, since the calls below use the code while r is being moved away.
  const std::string code = r.code;
  switch (r.documentFault) {
    case Fault::kNoDocument: return Judged(ArchivedKind::kDamaged, std::move(r), "a " + code + " reply without its CF-e");
    case Fault::kNotBase64:
      return Judged(ArchivedKind::kDamaged, std::move(r), "the CF-e's Base64 is cut short or damaged");
    case Fault::kUnreadable: {
      std::string why = "the CF-e cannot be read: " + r.documentWhy;
      return Judged(ArchivedKind::kDamaged, std::move(r), std::move(why));
    }
    case Fault::kNone: break;
  }
  // Points into r, so whatever is needed from c must be taken before r is moved.
  const Coupon& c = *r.coupon();
  if (c.key.empty()) return Judged(ArchivedKind::kDamaged, std::move(r), "the CF-e has no access key");
  // Code 07000 must come with a cancellation and the other issuing codes with a sale: 07000 around
  // a sale gives "a 07000 reply holding a sale".
  if (c.cancellation != (code == "07000")) {
    std::string why = "a " + code + " reply holding a " + (c.cancellation ? "cancellation" : "sale");
    return Judged(ArchivedKind::kDamaged, std::move(r), std::move(why));
  }
  return Judged(ArchivedKind::kCoupon, std::move(r), "");
}

ArchivedReply ReadArchivedReply(std::string_view text) { return KeptReplyOf(ReadSatReply(text)); }

std::string CouponFileName(const Coupon& coupon) {
  return (coupon.cancellation ? "ADC" : "CFe") + coupon.key + ".xml";
}

std::string IssuedAt(const Coupon& c) {
  // Fields of another length are joined as they stand; 20240131 and 235959 become
  // 2024-01-31T23:59:59.
  if (c.dEmi.size() != 8 || c.hEmi.size() != 6) return c.dEmi + c.hEmi;
  return c.dEmi.substr(0, 4) + "-" + c.dEmi.substr(4, 2) + "-" + c.dEmi.substr(6, 2) + "T" + c.hEmi.substr(0, 2) + ":" +
         c.hEmi.substr(2, 2) + ":" + c.hEmi.substr(4, 2);
}
