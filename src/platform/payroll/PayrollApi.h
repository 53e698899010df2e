// The payroll library's ten entry points, as the module calls them.
// Texts are Windows-1251; money is a signed 64-bit count of ten-thousandths.
// DynamicPayrollLibrary binds the real shared library at run time; tests use
// fakes of this interface.
#pragma once

#include <cstdint>
#include <string>

namespace kebank::payroll {

using Money = int64_t;  // ten-thousandths of a rouble

// The largest amount the module takes from the library, in either sign:
// 10^15 ten-thousandths (one hundred billion roubles). Anything beyond is a
// fault of the library, not a salary; totals of a whole firm of such
// amounts still fit the 64-bit count.
constexpr Money kMaxLibraryAmount = 1'000'000'000'000'000LL;

class PayrollApi {
 public:
  virtual ~PayrollApi() = default;
  virtual void keltaDataModCreat() = 0;
  virtual void keltaDataModDestroy() = 0;
  virtual void spisGoTo(int32_t recNo) = 0;
  virtual void selectKodYder() = 0;
  virtual void makeListSumNYOnHalf(int32_t month1, int32_t month2, bool firstHalf, int32_t zero) = 0;
  virtual int32_t getListSumNY() = 0;
  virtual Money sumInHand(const std::string& kinds) = 0;
  virtual Money sumYderHalfForKod(const std::string& kodYder, int32_t half1, int32_t half2, int32_t list) = 0;
  virtual std::string zRegionName(const std::string& regionCode) = 0;
  virtual void callAskFile(const std::string& path) = 0;
};

}  // namespace kebank::payroll
