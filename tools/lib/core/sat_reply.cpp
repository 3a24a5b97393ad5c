/*
 * Turns a reply line, its fields separated by bars, into a SatReply whose fields are looked up by
 * name. ReadSatReplyHead splits the line, picks the layout by the return code and pairs fields
 * with names; ReadReplyDocument then decodes and reads the coupon of an issued reply, and
 * ReadSatReply runs both. What goes wrong on the way is kept in the value as flags and a
 * documentFault. CouponOf builds on this and turns such a state into one line for a person.
 */
#include "lib/core/sat_reply.h"

#include "lib/core/base64.h"

namespace {

// Empty fields are kept, since places matter: "a||b" gives three fields and an empty line gives
// one. The views are of the caller's text.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t at = 0;;) {
    const size_t bar = line.find('|', at);
    fields.push_back(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
    if (bar == std::string_view::npos) return fields;
    at = bar + 1;
  }
}

std::string_view WithoutLineEnds(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The layout's fields from the reply's, in order; a field that some devices
// leave out is skipped when the reply is one field short of the layout.
void NameFields(const std::vector<std::string_view>& f, std::size_t from, SatReply* r) {
  const std::vector<SatReplyField>& layout = r->function->reply.fields;
  // With the layout starting at 2 and holding five names, a full reply has seven fields; six makes
  // 6 + 1 == 2 + 5, and the omissible name is skipped so that later names keep their values. A
  // reply shorter than that is named from the front and its last names stay absent.
  const bool oneShort = f.size() + 1 == from + layout.size();
  for (std::size_t i = 0, at = from; i < layout.size() && at < f.size(); ++i) {
    if (oneShort && layout[i].omissible) continue;
    r->fields.emplace_back(&layout[i], std::string(f[at++]));
  }
}

// An unknown code (another maker's) is read in the standard layout.
const SatFunction* LayoutOf(std::string_view code) {
  if (const SatFunction* f = SatFunctionOfCode(code)) return f;
  return SatFunctionByName("ConsultarSAT");
}

}  // namespace

void ReadReplyDocument(SatReply* r) {
  // A second call does nothing: the first one left either a document or a fault.
  if (!r->issued() || r->document || r->documentFault != SatReply::Fault::kNone) return;
  const std::string_view base64 = r->field("arquivoCFeSAT");
  if (base64.empty()) {
    r->documentFault = SatReply::Fault::kNoDocument;
    return;
  }
  // The views in read point into xml, so both live in one shared object that copies of the reply
  // point to, and the text stays where it is.
  auto d = std::make_shared<SatDocument>();
  if (!DecodeDeviceBase64(base64, &d->xml)) {
    r->documentFault = SatReply::Fault::kNotBase64;
    return;
  }
  if (!ReadCouponDocument(d->xml, &d->read, &r->documentWhy)) {
    r->documentFault = SatReply::Fault::kUnreadable;
    return;
  }
  r->document = std::move(d);
}

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

bool IsLibraryFailure(std::string_view reply) { return reply.rfind("SAT Erro[", 0) == 0; }

SatReply ReadSatReply(std::string_view text) {
  SatReply r = ReadSatReplyHead(text);
  ReadReplyDocument(&r);
  return r;
}

SatReply ReadSatReplyHead(std::string_view text) {
  SatReply r;
  r.text = std::string(text);
  // r.text already holds the reply unchanged; the line end is cut here so that it does not stick
  // to the last field.
  text = WithoutLineEnds(text);
  if (IsLibraryFailure(text)) {
    r.libraryFailure = true;
    return r;
  }
  const std::vector<std::string_view> f = Split(text);
  r.fieldCount = f.size();
  // "000123|06000|..." passes; anything else returns with device false and no code, function or
  // fields.
  if (f.size() < 2 || f[1].size() != 5 || !AllDigits(f[1])) return r;
  r.device = true;
  r.session = std::string(f[0]);
  r.code = std::string(f[1]);
  r.function = LayoutOf(r.code);
  // The layouts with a detail code carry it on failures too, and the busy
  // reply of another maker's device may carry it where none is due.
  const bool detailed = f.size() > 3 && f[2].size() == 4 && AllDigits(f[2]) &&
                        (r.function->reply.detail || SatFunctionOfCode(r.code) == nullptr || r.code.substr(2) == "098");
  // A detail code needs a field after it: in a reply of three fields the third goes to the layout
  // even if it is four digits.
  if (detailed) r.detail = std::string(f[2]);
  // The layout begins after session and code, at 2, or after the detail code, at 3. A wrong start
  // would shift the names by one.
  NameFields(f, detailed ? 3 : 2, &r);
  return r;
}

// The view is of a string inside this reply and lasts no longer than it. A field that is present
// but empty looks like an absent one here; has() tells them apart.
std::string_view SatReply::field(std::string_view name) const {
  for (const auto& [f, value] : fields)
    if (name == f->name) return value;
  return {};
}

bool SatReply::has(std::string_view name) const {
  for (const auto& field : fields)
    if (name == field.first->name) return true;
  return false;
}

// A reply that is not a device's has no code, so its whole text is quoted instead.
std::string SatReply::answer() const {
  if (libraryFailure) return text;
  const std::string_view m = message();
  return "the device answered " + (device ? code : text) + (m.empty() ? "" : " (" + std::string(m) + ")");
}

namespace {

size_t FirstNonBlank(std::string_view s) {
  size_t i = s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  return i;
}

}  // namespace

bool StartsAsXml(std::string_view text) {
  const size_t start = FirstNonBlank(text);
  // A text of nothing but blanks gives start equal to the size, so the bound is tested before the
  // character.
  return start < text.size() && text[start] == '<';
}

bool CouponOf(std::string_view input, Coupon* coupon, std::string* error) {
  const size_t start = FirstNonBlank(input);
  if (StartsAsXml(input)) return ReadCoupon(std::string(input.substr(start)), coupon, error);
  std::string_view line = input.substr(start);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  const SatReply r = ReadSatReply(line);
  if (!r.device) {
    *error = "neither a CF-e XML nor a reply line of the SAT";
    return false;
  }
  // The issued sale (06000) and cancellation (07000), also as the session
  // queries hand them back.
  if (!r.issued()) {
    const bool detailed = !r.detail.empty();
    const std::string first = detailed ? r.detail : std::string(r.message());
    const std::string_view second = detailed ? r.message() : r.field("cod");
    *error = "a SAT reply without a CF-e: return code " + r.code + (r.fieldCount > 2 ? ", code " + first : "") +
             (second.empty() ? "" : " (" + std::string(second) + ")");
    return false;
  }
  if (r.coupon() == nullptr) {
    *error = WhyNoCoupon(r);
    return false;
  }
  *coupon = *r.coupon();
  return true;
}

std::string WhyNoCoupon(const SatReply& r) {
  switch (r.documentFault) {
    case SatReply::Fault::kNoDocument: return "reply " + r.code + " without the CF-e field (field 7)";
    case SatReply::Fault::kNotBase64: return "the CF-e field (field 7) is not Base64";
    // Serves kUnreadable, whose reason the reader left in documentWhy. For a reply read by
    // ReadSatReplyHead alone the fault is still kNone and this text is empty, so ReadReplyDocument
    // must have run.
    default: return r.documentWhy;
  }
}
