#include "platform/xbase/DayNumber.h"

namespace kebank::xbase {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr int64_t kDay0 = -25569;  // 1899-12-30 counted from 1970-01-01

}  // namespace

int32_t dayNumberFromCivil(int year, int month, int day) {
  return static_cast<int32_t>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDay0);
}

CivilDate civilFromDayNumber(int32_t dayNumber) {
  int64_t z = static_cast<int64_t>(dayNumber) + kDay0 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

bool isValidCivil(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = (month == 2 && leap) ? 29 : kDays[month - 1];
  return day <= last;
}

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
  if (!isValidCivil(y, m, d)) return 0;
  return dayNumberFromCivil(y, m, d);
}

std::string dtosFromDayNumber(int32_t dayNumber) {
  if (dayNumber == 0) return std::string(8, ' ');
  const CivilDate c = civilFromDayNumber(dayNumber);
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
