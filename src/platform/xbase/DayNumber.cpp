/*
 * Converts between "yyyymmdd" text and whole-day numbers through the calendar helpers, with day 0
 * and eight blanks standing for the empty date.
 */
#include "platform/xbase/DayNumber.h"

#include "platform/text/Calendar.h"

namespace kebank::xbase {

// Gives 0 for text under eight characters, a non-digit among the first eight, or an impossible
// date; characters past the eighth are ignored.
int32_t dayNumberFromDtos(std::string_view t) {
  if (t.size() < 8) return 0;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    const char c = t[static_cast<size_t>(i)];
    if (c < '0' || c > '9') return 0;
    v[i] = c - '0';
  }
  const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int m = v[4] * 10 + v[5];
  const int d = v[6] * 10 + v[7];
  if (!calendar::isValidDate(y, m, d)) return 0;
  return calendar::dayNumber(y, m, d);
}

std::string dtosFromDayNumber(int32_t dayNumber) {
  // Day 0 is the empty date, so it is written as eight blanks.
  if (dayNumber == 0) return std::string(8, ' ');
  const calendar::YearMonthDay c = calendar::fromDayNumber(dayNumber);
  // Years that do not fit four digits also read blank.
  if (c.year < 0 || c.year > 9999) return std::string(8, ' ');
  char buf[9];
  buf[0] = static_cast<char>('0' + c.year / 1000);
  buf[1] = static_cast<char>('0' + c.year / 100 % 10);
  buf[2] = static_cast<char>('0' + c.year / 10 % 10);
  buf[3] = static_cast<char>('0' + c.year % 10);
  buf[4] = static_cast<char>('0' + c.month / 10);
  buf[5] = static_cast<char>('0' + c.month % 10);
  buf[6] = static_cast<char>('0' + c.day / 10);
  buf[7] = static_cast<char>('0' + c.day % 10);
  return std::string(buf, 8);
}

}  // namespace kebank::xbase
