// Dates as the payroll product keeps them: whole-day numbers counted from
// 30 December 1899 (day 0), and their texts in the process-wide short date
// format ("dd.mm.yyyy", later "dd.mm.yy") or the long Russian form used on
// printed documents ("5 марта 2024 г.").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Calendar.h"

namespace kebank {

using DayNumber = int32_t;  // days since 30 December 1899

// Proleptic Gregorian calendar, any year from 1 to 9999.
using calendar::YearMonthDay;
using calendar::dayNumber;
using calendar::fromDayNumber;
using calendar::isLeapYear;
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

// Reads a date written in the given short format: day, month and year as
// numbers in the format's order, separated by the format's separator. A two-
// digit year pivots at 50: 00-49 -> 20xx, 50-99 -> 19xx. nullopt when the
// text is not a valid date.
std::optional<DayNumber> parseDate(std::string_view text, std::string_view format);

// "5 марта 2024 г." in Windows-1251: day without a leading zero, the month's
// name in the genitive case, the four-digit year and "г.".
std::string formatLongDate(DayNumber day);

// Russian month name in the nominative ("Март") or genitive ("марта") case,
// Windows-1251; month 1..12, empty otherwise.
std::string monthNameNominative(int month);
std::string monthNameGenitive(int month);

}  // namespace kebank
