// Dates as the payroll product keeps them: whole-day numbers counted from
// 30 December 1899 (day 0), and their texts in the process-wide short date
// format ("dd.mm.yyyy", later "dd.mm.yy").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Calendar.h"

namespace kebank {

// The payroll calendar (platform/text/Calendar.h), under the names the
// module's code uses.
using calendar::DayNumber;  // days since 30 December 1899
using calendar::YearMonthDay;
using calendar::dayNumber;
using calendar::fromDayNumber;
using calendar::daysInMonth;  // 0 for a month outside 1..12
using calendar::isValidDate;

// Today's day number. The system clock unless a fixed day is set, which
// tests and demos use to make a run independent of the calendar.
struct Clock {
  std::optional<DayNumber> fixedDay;
  DayNumber today() const;
};

// Formats by a short date format of the letters d, dd, m, mm, yy, yyyy and
// literal separators ("dd.mm.yyyy" -> 05.03.2024, "dd.mm.yy" -> 05.03.24).
std::string formatDate(DayNumber day, std::string_view format);

}  // namespace kebank
