// The few pieces of DER (X.690) that a device's certificate and certificate
// request are made of, written and read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace der {

// One element: its tag, its length, its content.
std::string Element(unsigned char tag, std::string_view content);
std::string Sequence(std::initializer_list<std::string_view> parts);
std::string Set(std::initializer_list<std::string_view> parts);
// An unsigned big-endian number as an INTEGER (a zero byte before a high bit).
std::string Integer(std::string_view bigEndian);
std::string SmallInteger(unsigned value);
std::string Oid(std::initializer_list<unsigned> arcs);
std::string Null();
std::string Boolean(bool value);
std::string BitString(std::string_view bytes);  // no unused bits
std::string OctetString(std::string_view bytes);
std::string PrintableString(std::string_view text);
std::string Utf8String(std::string_view text);
// UTCTime until 2049, GeneralizedTime after, of seconds since 1970 UTC.
std::string Time(std::int64_t seconds);
// [n] EXPLICIT around content.
std::string Explicit(unsigned n, std::string_view content);

// Reads the element at the front of in: its tag and content, and what
// follows it in *rest. False when in holds no whole element.
bool Read(std::string_view in, unsigned char* tag, std::string_view* content, std::string_view* rest = nullptr);
// The seconds since 1970 UTC of a UTCTime or GeneralizedTime element's content.
bool ReadTime(unsigned char tag, std::string_view content, std::int64_t* seconds);

inline constexpr unsigned char kSequence = 0x30, kSet = 0x31, kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04,
                               kNull = 0x05, kOid = 0x06, kUtcTime = 0x17, kGeneralizedTime = 0x18;

}  // namespace der
