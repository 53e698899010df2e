#include "platform/xbase/FieldRead.h"

#include <charconv>

namespace kebank::xbase {

double parseNumber(std::string_view text) {
  std::string_view t = trimBoth(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc()) return 0;
  return v;
}

int64_t parseWhole(std::string_view text) {
  std::string_view t = trimBoth(text);
  bool neg = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') break;
    if (v > (INT64_MAX - 9) / 10) break;
    v = v * 10 + (c - '0');
  }
  return neg ? -v : v;
}

}  // namespace kebank::xbase
