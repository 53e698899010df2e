/*
 * Turns a field's stored text into numbers under four rules. parseNumber reads a leading part into
 * a double, as xBase does. parseWhole reads a leading part into a 64-bit whole number.
 * parseWholeExact accepts only text that is one whole 32-bit number and nothing after it.
 * parseFixedField leaves the work to text::parseFixed. Each of them returns 0 where its rule finds
 * nothing to read.
 */
#include "platform/xbase/FieldRead.h"

#include <charconv>

#include "platform/text/MoneyText.h"

namespace kebank::xbase {

double parseNumber(std::string_view text) {
  // xBase reads leading blanks, a sign, digits and one decimal point, and
  // stops at the first other character: no exponent, no "inf" or "nan".
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Starting from "0" gives from_chars a readable text even for "", "." or ".5". For example,
  // "-.5" collects "0.5", which is read as 0.5 and then negated.
  std::string digits = "0";
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && !point) {
      point = true;
      digits += c;
    } else {
      break;
    }
  }
  double v = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec != std::errc()) return 0;
  return negative ? 0.0 - v : v;  // a lone sign reads as 0, not -0
}

int64_t parseWhole(std::string_view text) {
  std::string_view t = valueText(text);
  bool neg = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') break;
    // Stops before v * 10 + 9 could pass INT64_MAX, so any further digits are dropped instead of
    // overflowing.
    if (v > (INT64_MAX - 9) / 10) break;
    v = v * 10 + (c - '0');
  }
  return neg ? -v : v;
}

int32_t parseWholeExact(std::string_view t) {
  t = text::trimLeft(t);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int32_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The end-pointer check turns any text left after the digits into 0, including blanks after the
  // number.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
  return v;
}

int64_t parseFixedField(std::string_view text) {
  int64_t fixed = 0;
  return text::parseFixed(text, fixed) ? fixed : 0;
}

}  // namespace kebank::xbase
