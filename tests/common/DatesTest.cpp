/*
 * Checks that formatDate handles one- and two-digit day and month, two- and four-digit years and
 * upper-case patterns, and that a Clock given a day reports it as today.
 */
#include "common/Dates.h"

#include <gtest/gtest.h>

using namespace kebank;

TEST(Dates, ShortFormats) {
  const DayNumber d = dayNumber(2024, 3, 5);
  EXPECT_EQ(formatDate(d, "dd.mm.yyyy"), "05.03.2024");
  EXPECT_EQ(formatDate(d, "dd.mm.yy"), "05.03.24");
  EXPECT_EQ(formatDate(d, "d.m.yyyy"), "5.3.2024");
  EXPECT_EQ(formatDate(dayNumber(2009, 12, 31), "DD.MM.YY"), "31.12.09");
}

TEST(Dates, ClockCanBeFixed) {
  Clock fixed{dayNumber(2010, 1, 15)};
  EXPECT_EQ(fixed.today(), dayNumber(2010, 1, 15));
  const DayNumber now = Clock{}.today();
  EXPECT_GT(now, dayNumber(2020, 1, 1));
}
