// The fiscal documents: a sale (CF-e) from the point of sale's input, and
// the cancellation (CFeCanc) of the last one.
#pragma once

#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/validation.h"

struct Document {
  std::vector<Failure> failures;  // empty when the document was issued
  std::string xml;                // the signed document
  std::string key;                // the 44-digit access key
  std::string total;              // with a full stop and two decimals
  std::string buyer;              // CPF or CNPJ, may be empty
  std::string qrSignature;
  std::string timestamp;          // AAAAMMDDHHMMSS
  bool accepted() const { return failures.empty(); }
};

inline constexpr char kDeviceSerial[] = "900004019";

Document MakeSale(const Device& device, const std::string& input, long couponNumber);
// key: the access key the command names.
Document MakeCancellation(const Device& device, const std::string& key, const std::string& input, long couponNumber);
