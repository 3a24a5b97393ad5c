// What the reply walk picks out of a reply, in one call.
#pragma once

#include <cstdint>

#include "zyt_sat_utils/sat_tables.h"

struct Picked {
  std::int32_t result, lastSale = -7, session = -7, code = -7;
};

inline Picked Walk(const char* command, std::int32_t session, const char* reply) {
  Picked p{};
  p.lastSale = p.session = p.code = -7;
  p.result = SAT_APP_RspParcer(command, session, &p.lastSale, &p.session, &p.code, reply);
  return p;
}
