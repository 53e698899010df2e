#include "common/Dates.h"

#include <gtest/gtest.h>

#include "platform/text/CodePage.h"

using namespace kebank;

TEST(Dates, DayNumbersMatchThePayrollCalendar) {
  struct Case { int y, m, d; DayNumber n; };
  const Case cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
      {2000, 2, 29, 36585}, {2024, 3, 5, 45356}, {1899, 12, 29, -1}, {9999, 12, 31, 2958465},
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

TEST(Dates, DaysInMonthAndValidity) {
  EXPECT_EQ(daysInMonth(2023, 2), 28);
  EXPECT_EQ(daysInMonth(2024, 2), 29);
  EXPECT_EQ(daysInMonth(1900, 2), 28);
  EXPECT_EQ(daysInMonth(2000, 2), 29);
  EXPECT_EQ(daysInMonth(2024, 4), 30);
  EXPECT_EQ(daysInMonth(2024, 12), 31);
  EXPECT_EQ(daysInMonth(2024, 13), 0);
  EXPECT_FALSE(isValidDate(2023, 2, 29));
  EXPECT_FALSE(isValidDate(2023, 0, 1));
}

TEST(Dates, ShortFormats) {
  const DayNumber d = dayNumber(2024, 3, 5);
  EXPECT_EQ(formatDate(d, "dd.mm.yyyy"), "05.03.2024");
  EXPECT_EQ(formatDate(d, "dd.mm.yy"), "05.03.24");
  EXPECT_EQ(formatDate(d, "d.m.yyyy"), "5.3.2024");
  EXPECT_EQ(formatDate(dayNumber(2009, 12, 31), "DD.MM.YY"), "31.12.09");
}

TEST(Dates, MonthNames) {
  EXPECT_EQ(text::cp1251ToUtf8(monthNameNominative(5)), "Май");
  EXPECT_EQ(monthNameNominative(0), "");
}

TEST(Dates, ClockCanBeFixed) {
  Clock fixed{dayNumber(2010, 1, 15)};
  EXPECT_EQ(fixed.today(), dayNumber(2010, 1, 15));
  const DayNumber now = Clock{}.today();
  EXPECT_GT(now, dayNumber(2020, 1, 1));
}
