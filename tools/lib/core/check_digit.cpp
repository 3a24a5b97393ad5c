/*
 * Sums the digits from the right under weights that climb from 2 to maxWeight and start again.
 */
#include "lib/core/check_digit.h"

int Mod11Digit(std::string_view digits, int maxWeight) {
  int sum = 0, weight = 2;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = weight == maxWeight ? 2 : weight + 1;
  }
  const int r = sum % 11;
  // "12" with maxWeight 9 sums to 2*2 + 1*3 = 7, giving 11 - 7 = 4.
  return r < 2 ? 0 : 11 - r;
}
