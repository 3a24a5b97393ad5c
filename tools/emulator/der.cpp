#include "emulator/der.h"

#include <cstdio>

namespace der {

namespace {

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int* y, unsigned* m, unsigned* d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2));
}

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
  if (content.empty() || (static_cast<unsigned char>(content[0]) & 0x80)) content.insert(content.begin(), '\0');
  return Element(kInteger, content);
}

std::string SmallInteger(unsigned value) {
  std::string bytes;
  do bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF)), value >>= 8;
  while (value != 0);
  return Integer(bytes);
}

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
    for (v >>= 7; v != 0; v >>= 7) base128.insert(base128.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    content += base128;
  }
  return Element(kOid, content);
}

std::string Null() { return Element(kNull, {}); }
std::string Boolean(bool value) { return Element(0x01, std::string(1, value ? '\xFF' : '\0')); }
std::string BitString(std::string_view bytes) { return Element(kBitString, std::string(1, '\0') + std::string(bytes)); }
std::string OctetString(std::string_view bytes) { return Element(kOctetString, bytes); }
std::string PrintableString(std::string_view text) { return Element(0x13, text); }
std::string Utf8String(std::string_view text) { return Element(0x0C, text); }

std::string Time(std::int64_t seconds) {
  const std::string stamp = Stamp(seconds);  // AAAAMMDDHHMMSS
  if (stamp.compare(0, 4, "2050") < 0 && stamp.compare(0, 4, "1950") >= 0) return Element(kUtcTime, stamp.substr(2) + "Z");
  return Element(kGeneralizedTime, stamp + "Z");
}

std::string Explicit(unsigned n, std::string_view content) { return Element(static_cast<unsigned char>(0xA0 | n), content); }

bool Read(std::string_view in, unsigned char* tag, std::string_view* content, std::string_view* rest) {
  if (in.size() < 2) return false;
  *tag = static_cast<unsigned char>(in[0]);
  std::size_t length = static_cast<unsigned char>(in[1]), at = 2;
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || in.size() < 2 + bytes) return false;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>(in[2 + i]);
    at += bytes;
  }
  if (in.size() - at < length) return false;
  *content = in.substr(at, length);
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
  *seconds = Seconds(static_cast<int>(y), mo, d, h, mi, se);
  return true;
}

std::int64_t Seconds(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string Stamp(std::int64_t seconds) {
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  int y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  char out[24];
  std::snprintf(out, sizeof out, "%04d%02u%02u%02u%02u%02u", y, m, d, static_cast<unsigned>(rest / 3600),
                static_cast<unsigned>(rest % 3600 / 60), static_cast<unsigned>(rest % 60));
  return out;
}

}  // namespace der
