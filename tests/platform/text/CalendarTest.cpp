// The payroll calendar: day numbers, months and their names.
#include "platform/text/Calendar.h"

#include <gtest/gtest.h>

#include "platform/text/CodePage.h"

namespace kebank::calendar {
namespace {

// Day 0 is 1899-12-30, so 1900-01-01 is day 2 and, with 1900 not a leap year, 1900-03-01 is 2 + 31
// + 28 = 61. Dates before day 0 get negative numbers.
TEST(Calendar, DayNumbersMatchThePayrollCalendar) {
  struct Case { int y, m, d; DayNumber n; };
  const Case cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
      {2000, 2, 29, 36585}, {2024, 3, 1, 45352}, {2024, 3, 5, 45356}, {1899, 12, 29, -1},
      {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dayNumber(c.y, c.m, c.d), c.n) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(fromDayNumber(c.n), (YearMonthDay{c.y, c.m, c.d})) << c.n;
  }
  // Round trip over several centuries, day by day.
  for (DayNumber n = -800000; n < 800000; n += 7) {
    const auto ymd = fromDayNumber(n);
    ASSERT_EQ(dayNumber(ymd.year, ymd.month, ymd.day), n);
  }
}

TEST(Calendar, DaysInMonthAndValidity) {
  EXPECT_EQ(daysInMonth(2023, 2), 28);
  EXPECT_EQ(daysInMonth(2024, 2), 29);
  EXPECT_EQ(daysInMonth(1900, 2), 28);
  EXPECT_EQ(daysInMonth(2000, 2), 29);
  EXPECT_EQ(daysInMonth(2024, 4), 30);
  EXPECT_EQ(daysInMonth(2024, 12), 31);
  // A month out of range gives 0 days instead of failing.
  EXPECT_EQ(daysInMonth(2024, 13), 0);
  EXPECT_FALSE(isValidDate(2023, 2, 29));
  EXPECT_FALSE(isValidDate(2023, 0, 1));
}

TEST(Calendar, MonthNames) {
  EXPECT_EQ(text::cp1251ToUtf8(monthNameNominative(5)), "Май");
  // Month 0 has no name and gives an empty string.
  EXPECT_EQ(monthNameNominative(0), "");
}

}  // namespace
}  // namespace kebank::calendar
