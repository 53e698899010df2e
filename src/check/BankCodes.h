// Check digits of Russian payment details, from their published rules: the
// control key of a 20-digit account against its bank's 9-digit BIC (Bank of
// Russia, weights 7-1-3), and the Luhn digit of a payment card number.
//
// Pure functions over ASCII digits; no tables, no Qt.
#pragma once

#include <string>
#include <string_view>

namespace kebank::check {

bool AllDigits(std::string_view s);

// True for the BIC of a Bank of Russia settlement centre (RKC): its 7th to
// 9th digits are "000". Accounts held there are keyed with "0" and the
// BIC's 5th and 6th digits in place of its last three.
bool IsSettlementCentreBic(std::string_view bic);

// The control key the account's 9th digit must hold at the bank with this
// BIC: the three bank digits followed by the account, the key taken as 0,
// weighted 7, 1, 3 repeatedly; the key is three times the last digit of the
// sum of the products' last digits, modulo 10. '\0' unless bic is 9 digits
// and account 20.
char AccountControlKey(std::string_view bic, std::string_view account);
// The account with its 9th digit replaced by the control key (for makers of
// test and demo data).
std::string WithControlKey(std::string_view bic, std::string account);
// True when the account is 20 digits and its 9th digit is its control key.
bool AccountKeyValid(std::string_view bic, std::string_view account);

// The Luhn check digit for the digits before it.
char LuhnDigit(std::string_view digitsWithoutCheck);
// True for a card number of 16 to 19 digits whose last digit is its Luhn digit.
bool CardNumberValid(std::string_view card);

}  // namespace kebank::check
