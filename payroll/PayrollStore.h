// The stand-in payroll library's data: where the installation lies, the
// employees of SPIS.DBF by record number, and each employee's accruals
// (NACH.DBF) and deductions (YDER.DBF), loaded once into memory and looked up
// by employee code. Money is a signed count of ten-thousandths of a rouble,
// read from the tables' decimal text without floating point.
//
// Half-months: an accrual carries HALF 1 (first half of the month) or 2; a
// deduction belongs to the first half when its DATE_END falls on days 1..15,
// otherwise (or with no DATE_END) to the second half. The half-month number
// of month m is 2m-1 for its first half and 2m for its second half.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kebank::payroll {

using Money = int64_t;

// "  -1234.5" -> -12345000 (ten-thousandths). Blank text is 0. Text that is
// not a plain decimal number (an overflow of '*', letters) gives nullopt;
// digits past the fourth decimal are rounded half away from zero.
std::optional<Money> parseMoney(std::string_view text);

// Directories of the installation, found as the bank module finds them.
struct InstallationPaths {
  std::string programDir;  // ends with '/'
  std::string firmDir;     // sDirFirm as stored, relative to programDir
  std::string year;        // report year text ("2024")
  std::string yearDir;     // relative to programDir: firmDir + "work\YEARyyyy\" (or "work\" for 1998)
  std::string firmIni;     // programDir + firmDir + "KELTA.INI"
};
InstallationPaths locateInstallation(const std::string& programDir);

// Months m1..m2 of the report year; with firstHalf only their first halves.
struct Period {
  int32_t month1 = 0;
  int32_t month2 = 0;
  bool firstHalf = false;
  bool covers(int32_t halfNumber) const;
};

class PayrollStore {
 public:
  explicit PayrollStore(const std::string& programDir);

  // SpisGoTo: the employee at this physical record of SPIS.DBF becomes
  // current; a record out of range or deleted leaves no current employee.
  void goToRecord(int32_t recNo);

  // MakeListSumNY_OnHalf + GetListSumNY: a list of the current employee's
  // sums of the period. Handles count up from 1; the last few lists stay valid.
  int32_t makeList(const Period& period);

  // The amount in hand of the current employee: with empty kinds, the
  // accruals of the period less its deductions; with a kind code, the
  // employee's deductions of that kind in the period (payouts such as the
  // advance). The period is that of the last list made; before the first
  // list, the one stored in the firm's settings ("Main"/iLastMes, default
  // 12; "Vedom"/b1Half, default false).
  Money sumInHand(std::string_view kinds);

  // The list's deductions of kind kod whose half-month numbers lie in
  // half1..half2; an even half1 (a whole month) takes that month's first
  // half too. 0 for an unknown list or an empty code.
  Money sumYderHalfForKod(std::string_view kod, int32_t half1, int32_t half2, int32_t list);

 private:
  struct Row {
    uint16_t kind;
    int16_t half;  // half-month number
    Money amount;
  };
  // One employee's rows in allRows_: accruals in [accruals, deductions),
  // deductions in [deductions, end). One array for the firm: a large firm
  // has hundreds of thousands of rows.
  struct EmployeeRows {
    uint32_t accruals = 0, deductions = 0, end = 0;
  };
  struct LoadedRow {
    int32_t employee;
    Row row;
  };
  struct List {
    int32_t handle = 0;
    int32_t employee = -1;
    Period period;
  };

  void loadEmployees();
  void loadSums();
  void loadTable(const std::string& file, bool accruals, std::vector<LoadedRow>& out);
  std::span<const Row> accruals(int32_t employee) const;
  std::span<const Row> deductions(int32_t employee) const;
  uint16_t internKind(std::string_view raw866);
  std::optional<uint16_t> findKind(std::string_view kind1251) const;
  Period settingsPeriod() const;

  InstallationPaths paths_;
  bool employeesLoaded_ = false;
  bool sumsLoaded_ = false;
  std::vector<int32_t> employeeByRecord_;  // record number - 1 -> employee, -1 when none
  std::unordered_map<std::string, int32_t> employeeByUnic_;
  std::vector<EmployeeRows> rows_;
  std::vector<Row> allRows_;
  std::vector<std::string> kindNames_;  // Windows-1251, trailing blanks cut
  std::unordered_map<std::string, uint16_t> kindByRaw_;
  std::unordered_map<std::string, uint16_t> kindByName_;
  int32_t current_ = -1;
  std::optional<Period> lastPeriod_;
  static constexpr size_t kKeptLists = 8;
  List lists_[kKeptLists];
  int32_t nextHandle_ = 1;
};

}  // namespace kebank::payroll
