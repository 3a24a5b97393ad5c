// The modulo-11 check digit of the access key (weights 2 to 9 from the
// right; a remainder of 0 or 1 gives 0).
#pragma once

#include <string_view>

int Mod11Digit(std::string_view digits, int maxWeight);
