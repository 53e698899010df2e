#include "platform/text/MoneyText.h"

#include <limits>

namespace kebank::text {
namespace {

constexpr int64_t kUnitsPerKopeck = 100;

// The magnitude of an amount, in unsigned arithmetic so that the most
// negative one works too.
uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

std::string twoDigits(uint64_t n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

Kopecks kopecksOf(int64_t fixed4) {
  const int64_t rest = fixed4 % kUnitsPerKopeck;  // carries the sign of the amount
  int64_t r = fixed4 - rest;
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
    if (i > 0 && (n - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  return (k < 0 ? "-" : "") + grouped + "," + twoDigits(a % 100);
}

std::string formatMoney(int64_t fixed4) { return formatKopecks(kopecksOf(fixed4)); }

}  // namespace kebank::text
