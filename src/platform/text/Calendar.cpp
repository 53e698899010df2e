/*
 * Converts between calendar dates and day numbers counted from 30 December 1899, and builds
 * Russian month names and long dates in Windows-1251. dayNumber runs the count of days from 1970
 * and then shifts it by the epoch offset. fromDayNumber undoes both steps, so the two functions
 * are inverses over the range the count covers.
 */
#include "platform/text/Calendar.h"

#include <cstdio>

#include "platform/text/CodePage.h"

namespace kebank::calendar {
namespace {

// Days from 1970-01-01 of a civil date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Counting January and February as months of the previous year puts the leap day at the end of a
  // year that starts in March, so only the year count decides it.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // This is the day of that March-based year: 1 March gives 0, and 1 January gives (1530+2)/5 =
  // 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Day 0 of the payroll calendar, 30 December 1899, counted from 1970-01-01.
constexpr int64_t kEpochOffset = -25569;

}  // namespace

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// A month outside 1..12 has 0 days, so no day passes this check.
bool isValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && d >= 1 && d <= daysInMonth(y, m); }

int32_t dayNumber(int year, int month, int day) {
  // For example, 1970-01-01 gives 0 - (-25569) = 25569, and 30 December 1899 gives 0.
  return static_cast<int32_t>(daysFromCivil(year, month, day) - kEpochOffset);
}

YearMonthDay fromDayNumber(int32_t dn) {
  // Tracing day 0: z = 693899, era 4, doe 109511, yoe 299, doy 304, mp 9, which yields day 30,
  // month 12, year 1899.
  const int64_t z = int64_t(dn) + kEpochOffset + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  return {y, m, d};
}

std::string monthNameNominative(int month) {
  static const char* const kNames[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                       "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  return month >= 1 && month <= 12 ? text::w(kNames[month - 1]) : std::string();
}

std::string monthNameGenitive(int month) {
  static const char* const kNames[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                       "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  return month >= 1 && month <= 12 ? text::w(kNames[month - 1]) : std::string();
}

std::string longDate(int32_t day) {
  const YearMonthDay ymd = fromDayNumber(day);
  char year[16];
  // %04d pads small years, so year 5 prints as "0005".
  std::snprintf(year, sizeof year, "%04d", ymd.year);
  return std::to_string(ymd.day) + " " + monthNameGenitive(ymd.month) + " " + year + " " + text::w("г.");
}

}  // namespace kebank::calendar
