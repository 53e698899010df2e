// Amounts in Russian words, as payment documents state them: whole roubles in
// words and kopecks in figures ("Одна тысяча двести тридцать четыре руб. 50 коп.").
// Results are Windows-1251 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kebank::report {

// The decimal digits of a whole number (no sign, no leading zeros, "0" for
// zero, at most 27 digits) in words, with a capital first letter. Zero gives
// "Ноль " with its trailing blank; any other number has no trailing blank.
// Throws std::invalid_argument for an empty text, a non-digit or more than
// 27 digits.
std::string numberInWords(std::string_view digits);

// Form 1 for digit 1, form 2 for 2, 3 and 4, form 5 for 0 and 5 to 9.
std::string pluralForm(int digit, std::string_view form1, std::string_view form2, std::string_view form5);

// Money (ten-thousandths of a rouble) as words: roubles in words, one blank,
// "руб. ", kopecks as two digits, " коп.". The sign is dropped; kopecks are
// cut toward zero (12.3456 gives 34). Every int64 amount is spelled in full.
std::string amountInWords(int64_t money);

}  // namespace kebank::report
