// Calendar dates as whole-day numbers counted from 30 December 1899 (day 0),
// and the dBase date text "yyyymmdd".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kebank::xbase {

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Day number of a valid calendar date (no check).
int32_t dayNumberFromCivil(int year, int month, int day);
CivilDate civilFromDayNumber(int32_t dayNumber);
bool isValidCivil(int year, int month, int day);

// "yyyymmdd" -> day number; blanks, zeros, a short or impossible date -> 0.
int32_t dayNumberFromDtos(std::string_view text);
// day number -> "yyyymmdd"; 0 -> eight blanks.
std::string dtosFromDayNumber(int32_t dayNumber);

}  // namespace kebank::xbase
