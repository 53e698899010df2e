/*
 * Appends two weighted-sum check digits to a ten-digit personal INN; the second sum also covers
 * the first check digit, and the input must hold at least ten decimal digits.
 */
#include "BankCodes.h"

#include <array>

namespace kebank::demo {

std::string personalInn(std::string_view tenDigits) {
  static constexpr std::array<int, 11> kW11{7, 2, 4, 10, 3, 5, 9, 4, 6, 8, 0};
  static constexpr std::array<int, 11> kW12{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
  std::string inn(tenDigits.substr(0, 10));
  int sum = 0;
  for (size_t i = 0; i < 10; ++i) sum += (inn[i] - '0') * kW11[i];
  // A remainder of 10 becomes digit 0.
  inn += static_cast<char>('0' + sum % 11 % 10);
  sum = 0;
  for (size_t i = 0; i < 11; ++i) sum += (inn[i] - '0') * kW12[i];
  inn += static_cast<char>('0' + sum % 11 % 10);
  return inn;
}

}  // namespace kebank::demo
