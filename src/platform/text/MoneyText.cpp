#include "platform/text/MoneyText.h"

namespace kebank::text {

std::string formatMoney(int64_t fixed4) {
  const bool neg = fixed4 < 0;
  uint64_t a = neg ? 0 - static_cast<uint64_t>(fixed4) : static_cast<uint64_t>(fixed4);
  a = (a + 50) / 100;  // to kopecks, half away from zero
  const std::string whole = std::to_string(a / 100);
  std::string grouped;
  const size_t n = whole.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  const unsigned kop = static_cast<unsigned>(a % 100);
  return (neg && a != 0 ? "-" : "") + grouped + "," + static_cast<char>('0' + kop / 10) +
         static_cast<char>('0' + kop % 10);
}

}  // namespace kebank::text
