// Reading money from the tables' decimal text.
#include <gtest/gtest.h>

#include "payroll/PayrollStore.h"

namespace kebank::payroll {
namespace {

TEST(ParseMoney, DecimalTextToTenThousandths) {
  const std::vector<std::pair<std::string, std::optional<Money>>> cases{
      {"    12345.67", 123456700},
      {"0.01", 100},
      {"-0.5", -5000},
      {"+7", 70000},
      {"12", 120000},
      {".25", 2500},
      {"", 0},
      {"            ", 0},
      {"1.23456", 12346},   // past the fourth decimal: half away from zero
      {"-1.23455", -12346},
      {"99999999999999.99", 999999999999999900},
      {"************", std::nullopt},
      {"12,50", std::nullopt},
      {"1e3", std::nullopt},
      {"-", std::nullopt},
      {"1 000.00", std::nullopt},
      {"999999999999999", std::nullopt},  // more than 14 whole digits
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseMoney(text), expected) << '"' << text << '"';
}

}  // namespace
}  // namespace kebank::payroll
