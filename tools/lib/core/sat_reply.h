// A reply of the library, read once: its session, return code and message,
// the tax office's notice, each field of its function's layout by name, and
// the CF-e of an issued sale or cancellation decoded and read. Every tool
// takes a reply through this value; none names a field by its place.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/core/coupon.h"
#include "lib/core/sat_functions.h"

// The signed CF-e of a reply, as the device signed it, and the coupon read from it.
struct SatDocument {
  std::string xml;
  CouponDocument read;  // its views are of xml
};

struct SatReply {
  std::string text;              // as the library returned it, byte for byte
  bool libraryFailure = false;   // the library's own "SAT Erro[..." text: the device was not reached
  bool device = false;           // a device's reply: a session and a five-digit return code
  std::string session, code;     // "000123", "06000"
  std::string detail;            // the four-digit detail code of the layouts that carry one
  const SatFunction* function = nullptr;  // whose layout its fields follow: the family of its code
  std::vector<std::pair<const SatReplyField*, std::string>> fields;  // the fields the reply holds, in order
  std::size_t fieldCount = 0;    // the reply's fields, all told
  // An issued sale's or cancellation's (06000, 07000) CF-e, decoded and read
  // once and shared by the copies of the reply; null where it has none, the
  // fault saying why when it should have had one.
  std::shared_ptr<const SatDocument> document;
  enum class Fault { kNone, kNoDocument, kNotBase64, kUnreadable };
  Fault documentFault = Fault::kNone;
  std::string documentWhy;       // kUnreadable: what the reader found

  // A field of the layout by its name ("chaveConsulta"); empty when the reply lacks it.
  std::string_view field(std::string_view name) const;
  bool has(std::string_view name) const;
  std::string_view message() const { return field("mensagem"); }
  // 06000 or 07000: a coupon was issued.
  bool issued() const { return code == "06000" || code == "07000"; }
  const Coupon* coupon() const { return document ? &document->read.coupon : nullptr; }
  // The library's failure text, or "SAT Erro" for it.
  std::string codeOrFailure() const { return libraryFailure ? "SAT Erro" : code; }
  // For a person, a reply that is not the one asked for: the library's
  // failure text as it is, else "the device answered <code> (<message>)".
  std::string answer() const;
};

// The reply in text. Never fails: what it cannot read it leaves unset.
SatReply ReadSatReply(std::string_view text);
// The same but for the CF-e, which ReadReplyDocument reads later (where the
// reading should not hold what waits, such as the device's queue).
SatReply ReadSatReplyHead(std::string_view text);
void ReadReplyDocument(SatReply* reply);

// The library's own failure text ("SAT Erro[...") instead of a device's reply.
bool IsLibraryFailure(std::string_view reply);
// Non-empty and nothing but the digits 0-9.
bool AllDigits(std::string_view s);

// Whether a text begins as an XML document does, after a byte order mark and blanks.
bool StartsAsXml(std::string_view text);
// The coupon of what the receipt is given, a CF-e XML or a reply line that
// carries one, told apart by their content; false with the reason: a reply
// line with an error code names its return code and detail code.
bool CouponOf(std::string_view input, Coupon* coupon, std::string* error);
// Why an issued reply holds no coupon that can be read.
std::string WhyNoCoupon(const SatReply& reply);
