// Check digits of Russian bank details for the demo data: the account key and
// the card's Luhn digit are the module's own (check/BankCodes.h); the check
// digits of a personal taxpayer number (INN) are made here.
#pragma once

#include <string>
#include <string_view>

#include "check/BankCodes.h"

namespace kebank::demo {

using check::AccountKeyValid;
using check::LuhnDigit;
using check::WithControlKey;

// A 12-digit personal INN from its first 10 digits (two check digits added).
std::string personalInn(std::string_view tenDigits);

}  // namespace kebank::demo
