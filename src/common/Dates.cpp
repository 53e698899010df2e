#include "common/Dates.h"

#include <chrono>
#include <cstdio>

#include "platform/text/CodePage.h"

namespace kebank {
namespace {

// Days from 1970-01-01 of a civil date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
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

bool isValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && d >= 1 && d <= daysInMonth(y, m); }

DayNumber dayNumber(int year, int month, int day) {
  return static_cast<DayNumber>(daysFromCivil(year, month, day) - kEpochOffset);
}

YearMonthDay fromDayNumber(DayNumber dn) {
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

DayNumber Clock::today() const {
  if (fixedDay) return *fixedDay;
  // Local calendar day, as the user's calendar shows it.
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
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

std::string formatLongDate(DayNumber day) {
  const YearMonthDay ymd = fromDayNumber(day);
  char year[16];
  std::snprintf(year, sizeof year, "%04d", ymd.year);
  return std::to_string(ymd.day) + " " + monthNameGenitive(ymd.month) + " " + year + " " + text::w("г.");
}

}  // namespace kebank
