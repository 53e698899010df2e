// Reading typed values out of a record's stored bytes, the one place where a
// field's text becomes a number, a date or a logical value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/Trim.h"
#include "platform/xbase/DbfFile.h"

namespace kebank::xbase {

inline std::string_view fieldBytes(const FieldLayout& f, const char* rec) {
  return std::string_view(rec + f.offset, f.length);
}
// What pads a stored field at its end: blanks, and NULs written by some
// programs.
inline constexpr std::string_view kFieldPad{" \0", 2};
// A field's text without the padding at its end.
inline std::string_view unpadded(std::string_view s) { return text::trimRight(s, kFieldPad); }
// A number's or a logical's text: also without the blanks before it.
inline std::string_view valueText(std::string_view s) { return unpadded(text::trimLeft(s)); }

// A number's text -> double as xBase reads it (VAL, numeric fields): leading
// blanks, a sign, digits and one decimal point, up to the first other
// character; no exponent, "inf" or "nan". Blank or unreadable -> 0.
double parseNumber(std::string_view text);
// A number's text -> whole number, the fraction cut off; blank -> 0.
int64_t parseWhole(std::string_view text);
// A text that is a whole number and nothing else (leading blanks, a sign,
// digits, within 32 bits) -> that number; anything else -> 0. For numbers
// carried on as identifiers ("00168" is 168).
int32_t parseWholeExact(std::string_view text);
// A numeric field's text -> fixed-point number in ten-thousandths
// ("1234.5" -> 12340000), by the amounts' rule of text::parseFixed; a text
// that is not such a number -> 0.
int64_t parseFixedField(std::string_view text);
// T/t/Y/y -> true.
inline bool parseLogical(std::string_view text) {
  const std::string_view t = valueText(text);
  return !t.empty() && (t[0] == 'T' || t[0] == 't' || t[0] == 'Y' || t[0] == 'y');
}

}  // namespace kebank::xbase
