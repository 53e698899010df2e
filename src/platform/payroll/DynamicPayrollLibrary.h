// The payroll library bound at run time: libKe_dll.so (Ke_dll.dll on
// Windows) with its ten C entry points, called through the ABI of
// KeDllAbi.h. The library stays loaded until this object is destroyed.
// Every call is made under an os::ExitTrap: a library that ends the process
// with exit() during a call is told as the module's error, naming the
// library and the entry point, and the process ends with exit code 1.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/Errors.h"
#include "platform/os/ExitTrap.h"
#include "platform/os/Library.h"
#include "platform/payroll/KeDllAbi.h"
#include "platform/payroll/PayrollApi.h"

namespace kebank::payroll {

// The library or one of its entry points is missing; the message names the
// file and the entry point.
struct PayrollLibraryError : KeBankError {
  using KeBankError::KeBankError;
};

// An amount from the library beyond kMaxLibraryAmount: the run stops with
// a message naming the entry point and the amount.
struct PayrollAmountError : KeBankError {
  using KeBankError::KeBankError;
};

// The amount itself, or PayrollAmountError when it is beyond the limit.
Money checkedLibraryAmount(Money amount, const char* entryPoint);

// The library's file name on this system.
std::string payrollLibraryFileName();

class DynamicPayrollLibrary : public PayrollApi {
 public:
  // Loads the library from the first of the directories that holds it (file
  // system paths, UTF-8; the module passes sDirExe, then the executable's
  // directory) and resolves every entry point. Throws PayrollLibraryError.
  static std::unique_ptr<DynamicPayrollLibrary> load(const std::vector<std::string>& directories);
  ~DynamicPayrollLibrary() override;

  const std::string& filePath() const { return path_; }

  // How the message for a library that ended the process during a call
  // reaches the user (Windows-1251 text); by default a line on standard
  // error. It runs inside exit(), just before the process ends.
  void setExitReporter(std::function<void(const std::string& message)> report) { exitReporter_ = std::move(report); }
  // The message itself.
  std::string exitMessage(const char* entryPoint) const;

  void keltaDataModCreat() override;
  void keltaDataModDestroy() override;
  void spisGoTo(int32_t recNo) override;
  void selectKodYder() override;
  void makeListSumNYOnHalf(int32_t month1, int32_t month2, bool firstHalf, int32_t zero) override;
  int32_t getListSumNY() override;
  Money sumInHand(const std::string& kinds) override;
  Money sumYderHalfForKod(const std::string& kodYder, int32_t half1, int32_t half2, int32_t list) override;
  std::string zRegionName(const std::string& regionCode) override;
  void callAskFile(const std::string& path) override;

  // A short string of the library's ABI from module text: cut to 255.
  static KeShortString toShortString(const std::string& s);
  static std::string fromShortString(const KeShortString& s);

 private:
  DynamicPayrollLibrary() = default;
  // Ends the process with the message when the library calls exit() while
  // the returned trap lives.
  os::ExitTrap trap(const char* entryPoint) const;
  std::function<void(const std::string&)> exitReporter_;
  std::unique_ptr<os::SharedLibrary> library_;
  std::string path_;
  KeltaDataModCreat_t keltaDataModCreat_ = nullptr;
  KeltaDataModDestroy_t keltaDataModDestroy_ = nullptr;
  SpisGoTo_t spisGoTo_ = nullptr;
  SelectKodYder_t selectKodYder_ = nullptr;
  MakeListSumNY_OnHalf_t makeListSumNYOnHalf_ = nullptr;
  GetListSumNY_t getListSumNY_ = nullptr;
  SumInHand_t sumInHand_ = nullptr;
  SumYderHalfForKod_t sumYderHalfForKod_ = nullptr;
  zRegionName_t zRegionName_ = nullptr;
  CallAskFile_t callAskFile_ = nullptr;
};

}  // namespace kebank::payroll
