// Check digits of Russian bank details: the control key of an account number
// against the bank's identification code (BIC), the Luhn digit of a card
// number, and the check digits of a personal taxpayer number (INN).
#pragma once

#include <string>
#include <string_view>

namespace kebank::demo {

// The control key (the ninth digit) of a 20-digit account held at a credit
// institution with the 9-digit BIC: the last three digits of the BIC followed
// by the account, weighted 7, 1, 3 repeatedly, must sum to a multiple of 10.
// The key digit already in the account is ignored.
char accountControlKey(std::string_view bic, std::string_view account);
// The account with its ninth digit set to the control key.
std::string withControlKey(std::string_view bic, std::string account);

// The Luhn check digit for the digits before it.
char luhnDigit(std::string_view digitsWithoutCheck);

// A 12-digit personal INN from its first 10 digits (two check digits added).
std::string personalInn(std::string_view tenDigits);

}  // namespace kebank::demo
