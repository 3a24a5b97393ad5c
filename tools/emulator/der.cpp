/*
 * Builds and reads DER elements as plain byte strings. Writers nest from the inside out: each
 * returns a finished element, and Sequence, Set and Explicit wrap such elements by joining their
 * bytes and letting Element put tag and length in front. Reading goes the other way, one element
 * at a time, with views into the caller's buffer, which must therefore outlive them. Time and
 * ReadTime share the rule that splits two-digit from four-digit years.
 */
#include "emulator/der.h"

#include "lib/core/utc_calendar.h"

namespace der {

namespace {

// The parts are only viewed, so they must live until the call returns; temporaries made in the
// same call expression do.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// Wants exactly n digits and checks the end of the text at each one, so callers can pass offsets
// without testing the length first.
bool Number(std::string_view s, std::size_t at, std::size_t n, unsigned* out) {
  *out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    *out = *out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

}  // namespace

std::string Element(unsigned char tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = content.size();
  // Lengths up to 127 fit in one byte. Longer ones get a count byte with the high bit set, then
  // the length in as few bytes as possible: 300 is 0x012C and becomes 82 01 2C.
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    std::string length;
    for (std::size_t v = n; v != 0; v >>= 8) length.insert(length.begin(), static_cast<char>(v & 0xFF));
    out += static_cast<char>(0x80 | length.size());
    out += length;
  }
  out.append(content);
  return out;
}

std::string Sequence(std::initializer_list<std::string_view> parts) { return Element(kSequence, Joined(parts)); }
std::string Set(std::initializer_list<std::string_view> parts) { return Element(kSet, Joined(parts)); }

std::string Integer(std::string_view bytes) {
  while (bytes.size() > 1 && bytes[0] == '\0') bytes.remove_prefix(1);
  std::string content(bytes);
  // Leading zeros are gone by now, as DER wants the shortest form. No bytes at all become a single
  // zero, and 80 becomes 00 80 so that it does not read as negative.
  if (content.empty() || (static_cast<unsigned char>(content[0]) & 0x80)) content.insert(content.begin(), '\0');
  return Element(kInteger, content);
}

std::string SmallInteger(unsigned value) {
  std::string bytes;
  // Runs at least once, so 0 still gives one byte; 65537 gives 01 00 01.
  do bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF)), value >>= 8;
  while (value != 0);
  return Integer(bytes);
}

// Needs at least two arcs, since both are taken without a test. They share one byte, so 40 times
// the first plus the second must stay below 128.
std::string Oid(std::initializer_list<unsigned> arcs) {
  std::string content;
  auto it = arcs.begin();
  const unsigned first = *it++;
  const unsigned second = *it++;
  content += static_cast<char>(first * 40 + second);
  for (; it != arcs.end(); ++it) {
    std::string base128;
    unsigned v = *it;
    base128 += static_cast<char>(v & 0x7F);
    // Seven bits to a byte, with the high bit on all but the last: 840 becomes 86 48.
    for (v >>= 7; v != 0; v >>= 7) base128.insert(base128.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    content += base128;
  }
  return Element(kOid, content);
}

std::string Null() { return Element(kNull, {}); }
// DER allows only FF for true.
std::string Boolean(bool value) { return Element(0x01, std::string(1, value ? '\xFF' : '\0')); }
std::string BitString(std::string_view bytes) { return Element(kBitString, std::string(1, '\0') + std::string(bytes)); }
std::string OctetString(std::string_view bytes) { return Element(kOctetString, bytes); }
std::string PrintableString(std::string_view text) { return Element(0x13, text); }
std::string Utf8String(std::string_view text) { return Element(0x0C, text); }

std::string Time(std::int64_t seconds) {
  const std::string stamp = UtcStamp(seconds);  // AAAAMMDDHHMMSS
  // Digits compare in year order as text. Years before 1950 also take the four-digit form, because
  // ReadTime maps 50 to 1950 and 49 to 2049.
  if (stamp.compare(0, 4, "2050") < 0 && stamp.compare(0, 4, "1950") >= 0) return Element(kUtcTime, stamp.substr(2) + "Z");
  return Element(kGeneralizedTime, stamp + "Z");
}

// The number sits in the tag byte itself, so n must be below 31; 3 gives A3.
std::string Explicit(unsigned n, std::string_view content) { return Element(static_cast<unsigned char>(0xA0 | n), content); }

bool Read(std::string_view in, unsigned char* tag, std::string_view* content, std::string_view* rest) {
  if (in.size() < 2) return false;
  *tag = static_cast<unsigned char>(in[0]);
  std::size_t length = static_cast<unsigned char>(in[1]), at = 2;
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7F;
    // Refuses the indefinite form (80) and lengths of more than four bytes, and makes sure that
    // the length bytes are there before they are read.
    if (bytes == 0 || bytes > 4 || in.size() < 2 + bytes) return false;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>(in[2 + i]);
    at += bytes;
  }
  // at never exceeds the size here, so the subtraction cannot wrap; adding length to at instead
  // could overflow where size_t is 32 bits.
  if (in.size() - at < length) return false;
  *content = in.substr(at, length);
  // in is a copy, so a caller may pass its own view as rest to step through a series of elements.
  if (rest != nullptr) *rest = in.substr(at + length);
  return true;
}

bool ReadTime(unsigned char tag, std::string_view s, std::int64_t* seconds) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  std::size_t at = 0;
  if (tag == kUtcTime) {
    if (!Number(s, 0, 2, &y)) return false;
    y += y < 50 ? 2000 : 1900;
    at = 2;
  } else if (tag == kGeneralizedTime) {
    if (!Number(s, 0, 4, &y)) return false;
    at = 4;
  } else {
    return false;
  }
  if (!Number(s, at, 2, &mo) || !Number(s, at + 2, 2, &d) || !Number(s, at + 4, 2, &h) || !Number(s, at + 6, 2, &mi) ||
      !Number(s, at + 8, 2, &se))
    return false;
  *seconds = UtcSeconds(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d), static_cast<int>(h),
                        static_cast<int>(mi), static_cast<int>(se));
  return true;
}

}  // namespace der
