// The payroll calendar: dates as whole-day numbers counted from 30 December
// 1899 (day 0), in the proleptic Gregorian calendar, and the Russian month
// names and long date of printed documents. The module's only calendar: the
// table engine, the settings, the report engine, the register and the tools
// all count days here. It lives in platform/text, the lowest layer, which
// every other one links and whose code pages its month names need.
#pragma once

#include <cstdint>
#include <string>

namespace kebank::calendar {

using DayNumber = int32_t;  // days since 30 December 1899

struct YearMonthDay {
  int year = 1899;
  int month = 12;
  int day = 30;
  bool operator==(const YearMonthDay&) const = default;
};

// Day number of a calendar date (not checked: 31 February counts on).
int32_t dayNumber(int year, int month, int day);
YearMonthDay fromDayNumber(int32_t day);
bool isLeapYear(int year);
int daysInMonth(int year, int month);  // 0 for a month outside 1..12
bool isValidDate(int year, int month, int day);  // years 1 to 9999

// Month names in Windows-1251 for 1..12, empty otherwise: nominative
// ("Март") and genitive ("марта").
std::string monthNameNominative(int month);
std::string monthNameGenitive(int month);
// "5 марта 2024 г.": the day without a leading zero, the genitive month,
// the four-digit year.
std::string longDate(int32_t day);

}  // namespace kebank::calendar
