/*
 * Converts between the library's four-decimal fixed point and whole kopecks, prints kopecks in a
 * plain and a grouped form, and parses decimal text into fixed point. formatMoney chains kopecksOf
 * and formatKopecks. The printers work on the unsigned magnitude, so the sign is added once, in
 * front.
 */
#include "platform/text/MoneyText.h"

#include <limits>

namespace kebank::text {
namespace {

constexpr int64_t kUnitsPerKopeck = 100;
constexpr int64_t kFixedScale = 10000;  // four decimals

// The magnitude of an amount, in unsigned arithmetic so that the most
// negative one works too.
uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

std::string twoDigits(uint64_t n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

Kopecks kopecksOf(int64_t fixed4) {
  // C++ keeps the sign of the dividend, so -1000050 leaves -50 and rounds to -10001 kopecks, while
  // 1000050 leaves 50 and gives 10001.
  const int64_t rest = fixed4 % kUnitsPerKopeck;  // carries the sign of the amount
  int64_t r = fixed4 - rest;
  // The bound checks skip the rounding step wherever adding or subtracting 100 would overflow.
  if (rest >= kUnitsPerKopeck / 2 && r <= std::numeric_limits<int64_t>::max() - kUnitsPerKopeck)
    r += kUnitsPerKopeck;
  if (rest <= -kUnitsPerKopeck / 2 && r >= std::numeric_limits<int64_t>::min() + kUnitsPerKopeck)
    r -= kUnitsPerKopeck;
  return r / kUnitsPerKopeck;
}

std::string plainKopecks(Kopecks k) {
  const uint64_t a = magnitude(k);
  return (k < 0 ? "-" : "") + std::to_string(a / 100) + "." + twoDigits(a % 100);
}

std::string formatKopecks(Kopecks k) {
  const uint64_t a = magnitude(k);
  const std::string whole = std::to_string(a / 100);
  std::string grouped;
  const size_t n = whole.size();
  for (size_t i = 0; i < n; ++i) {
    // A blank goes before each digit that starts a group of three counted from the right, so
    // "1234" becomes "1 234".
    if (i > 0 && (n - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  return (k < 0 ? "-" : "") + grouped + "," + twoDigits(a % 100);
}

std::string formatMoney(int64_t fixed4) { return formatKopecks(kopecksOf(fixed4)); }

bool parseFixed(std::string_view in, int64_t& out) {
  size_t i = 0;
  const size_t n = in.size();
  while (i < n && in[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (in[i] == '-' || in[i] == '+')) neg = in[i++] == '-';
  int64_t whole = 0, frac = 0;
  int fracDigits = 0;
  bool any = false, point = false;
  for (; i < n; ++i) {
    const char c = in[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (!point) {
        // Rejects a whole part that could no longer be scaled by 10000, with decimals added,
        // inside int64.
        if (whole > (INT64_MAX / kFixedScale - 9) / 10) return false;
        whole = whole * 10 + (c - '0');
      } else if (fracDigits < 4) {
        frac = frac * 10 + (c - '0');
        ++fracDigits;
      }
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
    } else if (c == ' ' && !point) {
      // A blank after the decimal point ends the number instead, so "1,5 0" fails at the check
      // below.
      continue;  // thousands separator
    } else {
      break;
    }
  }
  while (i < n && in[i] == ' ') ++i;
  if (!any || i != n) return false;
  // "12,5" gives whole 12 and frac 5 with one digit, padded to 5000, so the result is 125000.
  // Decimals past the fourth were dropped, not rounded.
  for (int k = fracDigits; k < 4; ++k) frac *= 10;
  out = whole * kFixedScale + frac;
  if (neg) out = -out;
  return true;
}

}  // namespace kebank::text
