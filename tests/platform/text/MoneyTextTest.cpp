// Money from the payroll library's ten-thousandths to the kopecks the module
// carries, and kopecks as the bank file and the messages write them.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/text/MoneyText.h"

namespace kebank::text {
namespace {

TEST(MoneyText, LibraryAmountsRoundToKopecksOnceHalfAwayFromZeroAndReadAsTheFileWritesThem) {
  struct Case {
    int64_t fixed4;
    Kopecks kopecks;
    const char* plain;  // the bank file's form
    const char* shown;  // the register's and the messages' form
  };
  const Case cases[] = {
      {12345000, 123450, "1234.50", "1 234,50"},
      {0, 0, "0.00", "0,00"},
      {50, 1, "0.01", "0,01"},
      {49, 0, "0.00", "0,00"},
      {-25000, -250, "-2.50", "-2,50"},
      {-50, -1, "-0.01", "-0,01"},
      {-49, 0, "0.00", "0,00"},
      {9999, 100, "1.00", "1,00"},
      {1000050, 10001, "100.01", "100,01"},
      {1000049, 10000, "100.00", "100,00"},
      {1000000000000, 10000000000, "100000000.00", "100 000 000,00"},
      // The extremes: the nearest kopecks the fixed-point value still holds.
      {INT64_MAX, (INT64_MAX - 7) / 100, "922337203685477.58", "922 337 203 685 477,58"},
      {INT64_MIN, (INT64_MIN + 8) / 100, "-922337203685477.58", "-922 337 203 685 477,58"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixed4);
    EXPECT_EQ(kopecksOf(c.fixed4), c.kopecks);
    EXPECT_EQ(plainKopecks(c.kopecks), c.plain);
    EXPECT_EQ(formatKopecks(c.kopecks), c.shown);
    EXPECT_EQ(formatMoney(c.fixed4), c.shown);
    EXPECT_EQ(kopecksOf(fixed4Of(c.kopecks)), c.kopecks);
  }
}

}  // namespace
}  // namespace kebank::text
