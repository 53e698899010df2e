/*
 * Gives today's day number, from the fixed day when one is set or else from the local clock, and
 * turns a day number into text by a short date format, matching its letters without regard to
 * case.
 */
#include "common/Dates.h"

#include <chrono>
#include <cstdio>

#include "platform/os/Process.h"
#include "platform/text/CodePage.h"

namespace kebank {
DayNumber Clock::today() const {
  if (fixedDay) return *fixedDay;
  // Local calendar day, as the user's calendar shows it.
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm local = os::localTime(now);
  return dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string formatDate(DayNumber day, std::string_view format) {
  const YearMonthDay ymd = fromDayNumber(day);
  std::string out;
  char buf[16];
  for (size_t i = 0; i < format.size();) {
    const char c = static_cast<char>(text::lower1251(static_cast<unsigned char>(format[i])));
    // Counts the run of the same letter in either case, so "dd" and "DD" both give a run of 2.
    size_t run = 1;
    while (i + run < format.size() &&
           text::lower1251(static_cast<unsigned char>(format[i + run])) == static_cast<unsigned char>(c))
      ++run;
    if (c == 'd') {
      // A single d gives no padding (day 5 gives "5"); a run of two or more gives "05".
      std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", ymd.day);
      out += buf;
    } else if (c == 'm') {
      std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", ymd.month);
      out += buf;
    } else if (c == 'y') {
      // A run of one or two y gives the last two digits (2024 gives "24"); three or more give all
      // four.
      if (run <= 2) std::snprintf(buf, sizeof buf, "%02d", ymd.year % 100);
      else std::snprintf(buf, sizeof buf, "%04d", ymd.year);
      out += buf;
    } else {
      out.append(format.substr(i, run));
    }
    i += run;
  }
  return out;
}

}  // namespace kebank
