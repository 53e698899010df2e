// Names of the subjects of the Russian Federation by their two-digit region
// codes, as addresses in the employee table carry them (KOD_REGION).
#pragma once

#include <string>
#include <string_view>

namespace kebank::payroll {

// The region's name in Windows-1251 for a code such as "77" or "05"; a
// one-digit code ("5") and surrounding blanks are accepted. Empty for a code
// that names no region.
std::string regionName(std::string_view code);

}  // namespace kebank::payroll
