// Money as the module carries and shows it. From the moment an employee's
// amount is taken from the payroll library, the module counts in whole
// kopecks (Kopecks): the run's plan, the bank lines, the file's totals, the
// journal and every message. The library's own unit, ten-thousandths of a
// rouble, is met only where its values come in and where the report engine's
// fixed-point values go out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kebank::text {

using Kopecks = int64_t;

// Ten-thousandths of a rouble rounded to whole kopecks, half away from zero
// (100.0050 -> 100.01, 100.0049 -> 100.00). The extremes of int64 give the
// nearest kopecks that the fixed-point value can still hold.
Kopecks kopecksOf(int64_t fixed4);

// Kopecks back as ten-thousandths, for the report engine's money values.
constexpr int64_t fixed4Of(Kopecks k) { return k * 100; }

// As the bank file carries an amount: "1234.50", "-0.05", "0.00".
std::string plainKopecks(Kopecks k);

// As the register and the messages show an amount: "," as decimal
// separator, thousands grouped by a blank ("1 234,50", "-0,05"). ASCII only,
// so the same bytes in every code page.
std::string formatKopecks(Kopecks k);

// An amount in ten-thousandths shown as formatKopecks shows it, rounded to
// kopecks first.
std::string formatMoney(int64_t fixed4);

// Parses a decimal text ("-1 234,56", "12.5") into four-decimal fixed point:
// blanks around it, a sign, digits with blanks between thousands, "." or ","
// before the decimals (those past the fourth cut off). Returns false when
// the text is not a number or does not fit.
bool parseFixed(std::string_view s, int64_t& out);

}  // namespace kebank::text
