// What a ConsultarStatusOperacional reply says of a device, by the names of
// its fields, and what the tills' tools conclude from them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "lib/core/sat_reply.h"

struct OperationalStatus {
  std::map<std::string, std::string> fields;  // NSERIE, DH_ATUAL, LISTA_INICIAL...
  std::string at(const std::string& name) const;
};

// The fields of a 10000 reply (also of one without LISTA_FINAL, as some
// devices send it); false with the reason for any other reply.
bool ReadOperationalStatus(const SatReply& reply, OperationalStatus* status, std::string* error);

// The coupons waiting to be sent to the tax office, counted from the coupon
// numbers in the keys of LISTA_INICIAL and LISTA_FINAL: 0 when both are
// empty, -1 when some wait but the device does not say how many.
long WaitingCoupons(const OperationalStatus& status);

// The moment of a local time stamp AAAAMMDD or AAAAMMDDHHMMSS, in seconds
// since 1970; false when it is none.
bool LocalStampSeconds(const std::string& stamp, std::int64_t* seconds);
// "AAAA-MM-DD HH:MM:SS" (or "AAAA-MM-DD") of such a stamp; the stamp itself
// when it is none.
std::string ReadableStamp(const std::string& stamp);
