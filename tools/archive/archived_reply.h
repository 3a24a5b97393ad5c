// One archived reply (a .sat file's text) as the keeping of coupons sees it:
// an issued coupon with the XML that the device signed, a reply that issued
// none, or a file that is damaged.
#pragma once

#include <string>
#include <string_view>

#include "common/coupon.h"

enum class ArchivedKind { kCoupon, kNoCoupon, kDamaged };

struct ArchivedReply {
  ArchivedKind kind = ArchivedKind::kDamaged;
  std::string session;  // the reply's first field
  std::string code;     // its return code; empty for the library's own failure text
  std::string xml;      // a coupon: the document, byte for byte as the device signed it
  Coupon coupon;        // a coupon: its fields
  std::string why;      // no coupon or damaged: what the file holds
};

ArchivedReply ReadArchivedReply(std::string_view text);

// The file name of a coupon: CFe<44 digits>.xml for a sale, ADC<44 digits>.xml
// for a cancellation.
std::string CouponFileName(const Coupon& coupon);
// "AAAA-MM-DDTHH:MM:SS" of the coupon's dEmi and hEmi.
std::string IssuedAt(const Coupon& coupon);
