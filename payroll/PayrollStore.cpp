/*
 * Reads an installation's payroll tables and totals sums for the employee chosen by record number.
 * locateInstallation finds the year directory from the INI files. loadEmployees maps each SPIS.DBF
 * record to an employee index, and records sharing a UNIC share one index. loadSums then reads
 * accruals (NACH.DBF) and deductions (YDER.DBF), packs each employee's rows side by side in
 * allRows_ and drops the UNIC map. goToRecord sets the current employee, makeList stores it with a
 * period under a handle, and sumInHand and sumYderHalfForKod add up rows by half-month number.
 */
#include "payroll/PayrollStore.h"

#include "common/IniFile.h"
#include "common/ReportYear.h"

#include <algorithm>

#include "payroll/Settings.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"

namespace kebank::payroll {
namespace {

// Strips trailing spaces and NULs as field padding.
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return trimRight(s);
}

// Day of the month of a dBase date "yyyymmdd"; 0 when blank or malformed.
int dayOfMonth(std::string_view dtos) {
  if (dtos.size() != 8) return 0;
  const char a = dtos[6], b = dtos[7];
  if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

// Parses decimal text into Money with four implied decimals, rounding on the fifth: " 12.34567"
// gives 12, then 123456, then 123457 since 7 >= 5. "-.5" gives -5000 and blank gives 0; a sign or
// dot with no digits, or any other character, gives nullopt.
std::optional<Money> parseMoney(std::string_view text) {
  text = trim(text);
  if (text.empty()) return 0;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() && frac.empty()) return std::nullopt;
  // Money fits 18 digits with 4 decimals in int64; the tables hold far less.
  if (whole.size() > 14) return std::nullopt;
  Money value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  for (size_t i = 0; i < 4; ++i) {
    int digit = 0;
    if (i < frac.size()) {
      if (frac[i] < '0' || frac[i] > '9') return std::nullopt;
      digit = frac[i] - '0';
    }
    value = value * 10 + digit;
  }
  // Digits past the fourth must still be digits, though only the fifth affects rounding.
  for (size_t i = 4; i < frac.size(); ++i)
    if (frac[i] < '0' || frac[i] > '9') return std::nullopt;
  if (frac.size() > 4 && frac[4] >= '5') ++value;
  return negative ? -value : value;
}

// Adds a trailing separator, takes the firm subdirectory from MYORG.INI (cut to 255 characters)
// and the report year from KELTA.INI. Year 1998 uses plain work\, any other year Y gives firmDir +
// work\YEARY\; both are relative to programDir.
InstallationPaths locateInstallation(const std::string& programDir) {
  InstallationPaths p;
  p.programDir = programDir;
  if (!p.programDir.empty() && p.programDir.back() != '/' && p.programDir.back() != '\\') p.programDir += '/';
  const SettingsFile myOrg(p.programDir + "MYORG.INI");
  p.firmDir = myOrg.readString("Firma", "sDirFirm", "");
  if (p.firmDir.size() > 255) p.firmDir.resize(255);
  p.year = ReportYearOf(IniFile(p.programDir + "KELTA.INI"));
  p.yearDir = p.year == "1998" ? std::string("work\\") : p.firmDir + "work\\YEAR" + p.year + "\\";
  p.firmIni = p.programDir + p.firmDir + "KELTA.INI";
  return p;
}

// Half numbers are odd for first halves: half 7 is the first half of month 4, half 8 its second. A
// period with firstHalf set keeps only odd halves of its months.
bool Period::covers(int32_t halfNumber) const {
  const int32_t month = (halfNumber + 1) / 2;
  if (month < month1 || month > month2) return false;
  return !firstHalf || halfNumber % 2 == 1;
}

PayrollStore::PayrollStore(const std::string& programDir) : paths_(locateInstallation(programDir)) {}

void PayrollStore::loadEmployees() {
  employeesLoaded_ = true;  // a table that fails to open is not retried for every employee
  auto spis = xbase::Cursor::open(paths_.programDir + paths_.yearDir + "SPIS.DBF", xbase::OpenMode::Shared);
  // Indexed by record number minus 1; a record the walk does not reach stays -1 and selects no
  // employee.
  employeeByRecord_.assign(spis->recCount(), -1);
  for (spis->goTop(); !spis->eof(); spis->skip()) {
    const std::string unic(trimRight(spis->fieldRaw("UNIC")));
    auto [it, added] = employeeByUnic_.try_emplace(unic, static_cast<int32_t>(rows_.size()));
    if (added) rows_.emplace_back();
    employeeByRecord_[spis->recNo() - 1] = it->second;
  }
}

// Kind codes get small ids in first-seen order. The raw CP866 text keys one map and its
// Windows-1251 form keys the map findKind reads, so callers' 1251 codes match table codes.
uint16_t PayrollStore::internKind(std::string_view raw866) {
  const std::string key(trimRight(raw866));
  auto it = kindByRaw_.find(key);
  if (it != kindByRaw_.end()) return it->second;
  const auto id = static_cast<uint16_t>(kindNames_.size());
  kindNames_.push_back(text::cp866ToCp1251(key));
  kindByRaw_.emplace(key, id);
  kindByName_.emplace(kindNames_.back(), id);
  return id;
}

std::optional<uint16_t> PayrollStore::findKind(std::string_view kind1251) const {
  auto it = kindByName_.find(std::string(trimRight(kind1251)));
  if (it == kindByName_.end()) return std::nullopt;
  return it->second;
}

// A row's half is 2*MES-1 for a first half and 2*MES otherwise. Accruals take it from HALF = 1,
// deductions from a DATE_END day 1..15, so a deduction ending on day 20 of month 3 is half 6; a
// blank date counts as a second half. Codes absent from SPIS.DBF are skipped, and a bad SUMMA
// throws and ends the load.
void PayrollStore::loadTable(const std::string& file, bool accruals, std::vector<LoadedRow>& out) {
  auto table = xbase::Cursor::open(paths_.programDir + paths_.yearDir + file, xbase::OpenMode::Shared);
  const char* kindField = accruals ? "KOD_NACH" : "KOD_YDER";
  for (table->goTop(); !table->eof(); table->skip()) {
    auto it = employeeByUnic_.find(std::string(trimRight(table->fieldRaw("UNIC"))));
    if (it == employeeByUnic_.end()) continue;  // nobody in the employee table
    const std::optional<Money> amount = parseMoney(table->fieldRaw("SUMMA"));
    if (!amount)
      throw xbase::XbaseError("Invalid SUMMA in record " + std::to_string(table->recNo()) + " of " + table->path());
    const int32_t month = table->fieldInt("MES");
    bool firstHalf = false;
    if (accruals) {
      firstHalf = table->fieldInt("HALF") == 1;
    } else {
      const int day = dayOfMonth(table->fieldRaw("DATE_END"));
      firstHalf = day >= 1 && day <= 15;
    }
    const Row row{internKind(table->fieldRaw(kindField)), static_cast<int16_t>(firstHalf ? 2 * month - 1 : 2 * month),
                  *amount};
    out.push_back({it->second, row});
  }
}

void PayrollStore::loadSums() {
  if (!employeesLoaded_) loadEmployees();
  sumsLoaded_ = true;  // a failed load is not retried: every sum stays 0
  // Accruals without their deductions would overpay: a failed load keeps
  // nothing, and every sum stays 0.
  std::vector<LoadedRow> accrued, deducted;
  loadTable("NACH.DBF", true, accrued);
  loadTable("YDER.DBF", false, deducted);
  // Employees are found by record number from here on; the codes served
  // only to join the rows to them (a large firm has a code per employee).
  std::unordered_map<std::string, int32_t>().swap(employeeByUnic_);
  // Each employee's rows side by side, in the tables' order.
  std::vector<uint32_t> count(rows_.size() * 2, 0);
  for (const LoadedRow& r : accrued) ++count[2 * static_cast<size_t>(r.employee)];
  for (const LoadedRow& r : deducted) ++count[2 * static_cast<size_t>(r.employee) + 1];
  // Counting sort: prefix sums give each employee offsets [accruals, deductions, end). For
  // example, employee 0 with 2 accruals and 1 deduction gets 0, 2, 3, and employee 1 starts at 3.
  uint32_t at = 0;
  for (size_t e = 0; e < rows_.size(); ++e) {
    rows_[e].accruals = at;
    rows_[e].deductions = at += count[2 * e];
    rows_[e].end = at += count[2 * e + 1];
  }
  allRows_.resize(at);
  std::vector<uint32_t> next(rows_.size() * 2);
  for (size_t e = 0; e < rows_.size(); ++e) {
    next[2 * e] = rows_[e].accruals;
    next[2 * e + 1] = rows_[e].deductions;
  }
  // Running cursors place rows in table order within each group.
  for (const LoadedRow& r : accrued) allRows_[next[2 * static_cast<size_t>(r.employee)]++] = r.row;
  for (const LoadedRow& r : deducted) allRows_[next[2 * static_cast<size_t>(r.employee) + 1]++] = r.row;
}

// Relies on the offsets filled by loadSums.
std::span<const PayrollStore::Row> PayrollStore::accruals(int32_t employee) const {
  const EmployeeRows& r = rows_[static_cast<size_t>(employee)];
  return {allRows_.data() + r.accruals, r.deductions - r.accruals};
}

std::span<const PayrollStore::Row> PayrollStore::deductions(int32_t employee) const {
  const EmployeeRows& r = rows_[static_cast<size_t>(employee)];
  return {allRows_.data() + r.deductions, r.end - r.deductions};
}

// A record number outside 1..record count, or one mapped to -1, leaves no employee current, and
// the sums then return 0.
void PayrollStore::goToRecord(int32_t recNo) {
  if (!employeesLoaded_) loadEmployees();
  current_ = recNo >= 1 && static_cast<size_t>(recNo) <= employeeByRecord_.size()
                 ? employeeByRecord_[static_cast<size_t>(recNo) - 1]
                 : -1;
}

// Also saves the period as lastPeriod_ for sumInHand. Handles wrap from INT32_MAX back to 1. Only
// the last kKeptLists lists survive, each in slot handle % kKeptLists, so a newer list overwrites
// an older one's slot.
int32_t PayrollStore::makeList(const Period& period) {
  lastPeriod_ = period;
  const int32_t handle = nextHandle_;
  nextHandle_ = nextHandle_ == INT32_MAX ? 1 : nextHandle_ + 1;
  lists_[static_cast<size_t>(handle) % kKeptLists] = List{handle, current_, period};
  return handle;
}

// Used by sumInHand until a list is made: both months are iLastMes from the firm's KELTA.INI (12
// if absent), and a non-zero b1Half limits the period to first halves.
Period PayrollStore::settingsPeriod() const {
  const SettingsFile firm(paths_.firmIni);
  Period p;
  p.month1 = p.month2 = firm.readInteger("Main", "iLastMes", 12);
  p.firstHalf = firm.readInteger("Vedom", "b1Half", 0) != 0;
  return p;
}

Money PayrollStore::sumInHand(std::string_view kinds) {
  if (current_ < 0) return 0;
  if (!sumsLoaded_) loadSums();
  const Period period = lastPeriod_ ? *lastPeriod_ : settingsPeriod();
  Money total = 0;
  // Blank kinds give net pay: covered accruals minus covered deductions. Otherwise only deductions
  // of that one kind are totalled.
  if (trimRight(kinds).empty()) {
    for (const Row& r : accruals(current_))
      if (period.covers(r.half)) total += r.amount;
    for (const Row& r : deductions(current_))
      if (period.covers(r.half)) total -= r.amount;
    return total;
  }
  const std::optional<uint16_t> kind = findKind(kinds);
  if (!kind) return 0;
  for (const Row& r : deductions(current_))
    if (r.kind == *kind && period.covers(r.half)) total += r.amount;
  return total;
}

// Totals one employee's deductions of one kind over halves half1..half2 that the list's own period
// also covers. An even half1 is widened to its month's first half: half1 4 with half2 6 covers
// halves 3 to 6.
Money PayrollStore::sumYderHalfForKod(std::string_view kod, int32_t half1, int32_t half2, int32_t list) {
  if (list <= 0) return 0;
  const List& l = lists_[static_cast<size_t>(list) % kKeptLists];
  // A slot reused by a later handle, or a list made with no current employee, gives 0.
  if (l.handle != list || l.employee < 0) return 0;
  if (trimRight(kod).empty()) return 0;
  if (!sumsLoaded_) loadSums();
  const std::optional<uint16_t> kind = findKind(kod);
  if (!kind) return 0;
  const int32_t from = half1 % 2 == 0 ? half1 - 1 : half1;
  Money total = 0;
  for (const Row& r : deductions(l.employee))
    if (r.kind == *kind && r.half >= from && r.half <= half2 && l.period.covers(r.half)) total += r.amount;
  return total;
}

}  // namespace kebank::payroll
