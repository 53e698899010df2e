#include "BankCodes.h"

#include <array>

namespace kebank::demo {

char accountControlKey(std::string_view bic, std::string_view account) {
  // Weights 7, 1, 3 over BIC[6..8] + account[0..19]; the key sits at account
  // position 8, i.e. position 11 of the 23 digits, whose weight is 3. With the
  // key taken as 0, key * 3 + sum = 0 (mod 10) gives key = 3 * sum (mod 10).
  static constexpr std::array<int, 3> kWeights{7, 1, 3};
  std::string digits(bic.substr(6, 3));
  digits += account.substr(0, 20);
  digits[11] = '0';
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * kWeights[i % 3] % 10;
  return static_cast<char>('0' + (sum % 10) * 3 % 10);
}

std::string withControlKey(std::string_view bic, std::string account) {
  account[8] = accountControlKey(bic, account);
  return account;
}

char luhnDigit(std::string_view digits) {
  int sum = 0;
  bool doubleIt = true;  // the digit just left of the check digit is doubled
  for (size_t i = digits.size(); i-- > 0;) {
    int d = digits[i] - '0';
    if (doubleIt) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    doubleIt = !doubleIt;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string personalInn(std::string_view tenDigits) {
  static constexpr std::array<int, 11> kW11{7, 2, 4, 10, 3, 5, 9, 4, 6, 8, 0};
  static constexpr std::array<int, 11> kW12{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
  std::string inn(tenDigits.substr(0, 10));
  int sum = 0;
  for (size_t i = 0; i < 10; ++i) sum += (inn[i] - '0') * kW11[i];
  inn += static_cast<char>('0' + sum % 11 % 10);
  sum = 0;
  for (size_t i = 0; i < 11; ++i) sum += (inn[i] - '0') * kW12[i];
  inn += static_cast<char>('0' + sum % 11 % 10);
  return inn;
}

}  // namespace kebank::demo
