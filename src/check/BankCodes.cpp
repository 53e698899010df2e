/*
 * Pure digit checks. AccountControlKey joins three bank digits and the 20-digit account, zeroes
 * the key position and sums weighted last digits; WithControlKey and AccountKeyValid both rely on
 * it. LuhnDigit and CardNumberValid do the card check.
 */
#include "check/BankCodes.h"

#include <array>

namespace kebank::check {
namespace {

constexpr size_t kBicDigits = 9;
constexpr size_t kAccountDigits = 20;
constexpr size_t kKeyPosition = 8;  // the account's 9th digit
constexpr size_t kMinCard = 16;
constexpr size_t kMaxCard = 19;

}  // namespace

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsSettlementCentreBic(std::string_view bic) {
  return bic.size() == kBicDigits && bic.substr(6, 3) == "000";
}

char AccountControlKey(std::string_view bic, std::string_view account) {
  if (bic.size() != kBicDigits || account.size() != kAccountDigits || !AllDigits(bic) || !AllDigits(account))
    return '\0';
  static constexpr std::array<int, 3> kWeights{7, 1, 3};
  // A settlement-centre BIC gives "0" plus its 5th and 6th digits; any other BIC gives its last
  // three. Either way the string is 23 digits long, with the key at index 11.
  std::string digits = IsSettlementCentreBic(bic) ? "0" + std::string(bic.substr(4, 2)) : std::string(bic.substr(6, 3));
  digits += account;
  digits[3 + kKeyPosition] = '0';
  int sum = 0;
  // Only each product's last digit is added: weight 7 on digit 8 gives 56, which adds 6.
  for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * kWeights[i % 3] % 10;
  return static_cast<char>('0' + sum % 10 * 3 % 10);
}

std::string WithControlKey(std::string_view bic, std::string account) {
  const char key = AccountControlKey(bic, account);
  if (key != '\0') account[kKeyPosition] = key;
  return account;
}

bool AccountKeyValid(std::string_view bic, std::string_view account) {
  const char key = AccountControlKey(bic, account);
  return key != '\0' && account[kKeyPosition] == key;
}

char LuhnDigit(std::string_view digits) {
  int sum = 0;
  bool twice = true;  // the digit next to the check digit is doubled
  // The digits are walked from the right. Each doubled digit above 9 loses 9, so 7 counts as 14
  // minus 9, which is 5.
  for (size_t i = digits.size(); i-- > 0;) {
    int d = digits[i] - '0';
    if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
    twice = !twice;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

bool CardNumberValid(std::string_view card) {
  if (card.size() < kMinCard || card.size() > kMaxCard || !AllDigits(card)) return false;
  return LuhnDigit(card.substr(0, card.size() - 1)) == card.back();
}

}  // namespace kebank::check
