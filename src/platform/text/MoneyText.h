// Amounts as the register and the module's messages show them.
#pragma once

#include <cstdint>
#include <string>

namespace kebank::text {

// An amount in ten-thousandths: two decimals rounded half away from zero,
// "," as decimal separator, thousands grouped by a blank ("1 234,50",
// "-0,05"). ASCII only, so the same bytes in every code page.
std::string formatMoney(int64_t fixed4);

}  // namespace kebank::text
