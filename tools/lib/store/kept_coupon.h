// A coupon as the vault keeps it: the signed XML byte for byte, its SHA-256,
// and the fields an audit asks by.
#pragma once

#include <string>

#include "lib/core/coupon.h"

struct KeptCoupon {
  std::string name;  // where it came from, for messages: "<folder>/<file>" or the hub's file
  std::string key, keyMonth, kind, cnpj, serial, number, issued, total, buyer, session, source, cancels;
  std::string sha256, xml;
  std::string fileName;  // CFe<key>.xml or ADC<key>.xml, as an export names it
};

// The coupon of xml, whose fields c were read from it; empty when it can be
// kept, else why not (a key without a month, a date that is none).
std::string KeepingProblem(const Coupon& c);
KeptCoupon ToKeep(const Coupon& c, std::string xml, std::string sha256, std::string session, std::string source);
