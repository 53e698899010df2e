// Stripping blanks from the ends of a text, for every layer of the module.
// The blanks are the characters given: a space unless told otherwise (a
// table's fields are also padded with NULs, a settings file's lines also
// carry tabs).
#pragma once

#include <string_view>

namespace kebank::text {

inline constexpr std::string_view kSpace = " ";

constexpr std::string_view trimLeft(std::string_view s, std::string_view blanks = kSpace) {
  const size_t b = s.find_first_not_of(blanks);
  return b == std::string_view::npos ? s.substr(s.size()) : s.substr(b);
}

constexpr std::string_view trimRight(std::string_view s, std::string_view blanks = kSpace) {
  const size_t e = s.find_last_not_of(blanks);
  return e == std::string_view::npos ? s.substr(0, 0) : s.substr(0, e + 1);
}

constexpr std::string_view trimBoth(std::string_view s, std::string_view blanks = kSpace) {
  return trimRight(trimLeft(s, blanks), blanks);
}

}  // namespace kebank::text
