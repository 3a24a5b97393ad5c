// The words of a receipt that differ by state: São Paulo's SAT and Ceará's
// MF-e issue the same model 59 coupon, told apart by the key's state code.
#pragma once

#include <string>

struct StateWording {
  const char* title;       // under the receipt's number
  const char* equipment;   // before the device's serial number: "SAT No."
  const char* invitation;  // the tax office's invitation to the consumer; empty where none is known
};

// The wording of the coupon with this 44-digit key; the generic one (SAT's,
// with no invitation) for a state whose texts are not known here.
const StateWording& WordingOf(const std::string& key);
// The state an access key was issued in, as its letters ("SP" for a key
// beginning 35); empty for a key of no state.
std::string StateOfKey(const std::string& key);
