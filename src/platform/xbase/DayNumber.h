// The dBase date text "yyyymmdd" of a day number of the payroll calendar
// (platform/text/Calendar.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kebank::xbase {

// "yyyymmdd" -> day number; blanks, zeros, a short or impossible date -> 0.
int32_t dayNumberFromDtos(std::string_view text);
// day number -> "yyyymmdd"; 0 -> eight blanks.
std::string dtosFromDayNumber(int32_t dayNumber);

}  // namespace kebank::xbase
