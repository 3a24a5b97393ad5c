// The fiscal documents: a sale (CF-e) from the point of sale's input, and
// the cancellation (CFeCanc) of the last one.
#pragma once

#include <string>

#include "emulator/emulator.h"

struct Document {
  bool accepted = false;
  std::string rejection;  // CCCC detail code when refused
  std::string message;
  std::string xml;        // the signed document
  std::string key;        // the 44-digit access key
  std::string total;      // with a full stop and two decimals
  std::string buyer;      // CPF or CNPJ, may be empty
  std::string qrSignature;
  std::string timestamp;  // AAAAMMDDHHMMSS
};

inline constexpr char kDeviceSerial[] = "900004019";

// The access key's check digit: modulo 11, weights 2 to 9 from the right.
int AccessKeyCheckDigit(const std::string& digits43);
Document MakeSale(const DeviceState& state, const std::string& input, long couponNumber);
Document MakeCancellation(const DeviceState& state, const std::string& input, long couponNumber);
