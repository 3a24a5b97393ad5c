// One archived reply (a .sat file's text) as the keeping of coupons sees it:
// an issued coupon with the XML that the device signed, a reply that issued
// none, or a file that is damaged.
#pragma once

#include <string>
#include <string_view>

#include "lib/core/coupon.h"
#include "lib/core/sat_reply.h"

enum class ArchivedKind { kCoupon, kNoCoupon, kDamaged };

struct ArchivedReply {
  ArchivedKind kind = ArchivedKind::kDamaged;
  SatReply reply;   // a coupon: its document, byte for byte as the device signed it
  std::string why;  // no coupon or damaged: what the file holds
  const std::string& xml() const { return reply.document->xml; }
  const Coupon& coupon() const { return reply.document->read.coupon; }
};

// The reply of a file's text, or one already read.
ArchivedReply ReadArchivedReply(std::string_view text);
ArchivedReply KeptReplyOf(SatReply reply);

// The file name of a coupon: CFe<44 digits>.xml for a sale, ADC<44 digits>.xml
// for a cancellation.
std::string CouponFileName(const Coupon& coupon);
// "AAAA-MM-DDTHH:MM:SS" of the coupon's dEmi and hEmi.
std::string IssuedAt(const Coupon& coupon);
