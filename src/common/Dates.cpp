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
    size_t run = 1;
    while (i + run < format.size() &&
           text::lower1251(static_cast<unsigned char>(format[i + run])) == static_cast<unsigned char>(c))
      ++run;
    if (c == 'd') {
      std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", ymd.day);
      out += buf;
    } else if (c == 'm') {
      std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", ymd.month);
      out += buf;
    } else if (c == 'y') {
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

std::optional<DayNumber> parseDate(std::string_view textIn, std::string_view format) {
  // Order of the parts and the separator, from the format.
  char order[3];
  int parts = 0;
  char separator = '.';
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = static_cast<char>(text::lower1251(static_cast<unsigned char>(format[i])));
    if (c == 'd' || c == 'm' || c == 'y') {
      if (parts < 3 && (parts == 0 || order[parts - 1] != c)) order[parts++] = c;
    } else {
      separator = format[i];
    }
  }
  if (parts != 3) return std::nullopt;
  int values[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  size_t i = 0;
  while (i < textIn.size() && textIn[i] == ' ') ++i;
  for (; i < textIn.size(); ++i) {
    const char c = textIn[i];
    if (c >= '0' && c <= '9') {
      if (++digits[k] > 4) return std::nullopt;
      values[k] = values[k] * 10 + (c - '0');
    } else if (c == separator && k < 2 && digits[k] > 0) {
      ++k;
    } else if (c == ' ') {
      break;
    } else {
      return std::nullopt;
    }
  }
  if (k != 2 || digits[2] == 0) return std::nullopt;
  int y = 0, m = 0, d = 0, yDigits = 0;
  for (int p = 0; p < 3; ++p) {
    if (order[p] == 'd') d = values[p];
    if (order[p] == 'm') m = values[p];
    if (order[p] == 'y') { y = values[p]; yDigits = digits[p]; }
  }
  if (yDigits <= 2) y += y < 50 ? 2000 : 1900;
  if (!isValidDate(y, m, d)) return std::nullopt;
  return dayNumber(y, m, d);
}

std::string monthNameNominative(int month) { return calendar::monthNameNominative(month); }

std::string monthNameGenitive(int month) { return calendar::monthNameGenitive(month); }

std::string formatLongDate(DayNumber day) { return calendar::longDate(day); }

}  // namespace kebank
