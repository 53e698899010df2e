/*
 * Keeps a table of each finding code's batch name, its title text and whether it can be excluded,
 * looked up by the enum's numeric value. From that table it builds batch lines, counts and the
 * accountant's report. ReportText prints the counts per code and then each finding's batch line,
 * followed by its value when there is one.
 */
#include "check/Finding.h"

#include <algorithm>
#include <array>

#include "platform/text/CodePage.h"

namespace kebank::check {
namespace {

using text::w;

struct CodeInfo {
  FindingCode code;
  std::string_view name;
  std::string_view titleUtf8;
  bool excludable;
};

// The entries must follow the enum's order, because info indexes by the code's numeric value and
// AllFindingCodes lists codes in this order. Only the first five codes are excludable.
constexpr std::array<CodeInfo, 12> kCodes{{
    {FindingCode::NoAccount, "NO_ACCOUNT", "Нет счёта", true},
    {FindingCode::AccountFormat, "ACCOUNT_FORMAT", "Счёт не из 20 цифр", true},
    {FindingCode::AccountKey, "ACCOUNT_KEY", "Ключ счёта не сходится с БИК", true},
    {FindingCode::CardLuhn, "CARD_LUHN", "Неверный номер карты", true},
    {FindingCode::DuplicateAccount, "DUPLICATE_ACCOUNT", "Один счёт у нескольких сотрудников", true},
    {FindingCode::DuplicateTabN, "DUPLICATE_TAB_N", "Повтор табельного номера", false},
    {FindingCode::NoPay, "NO_PAY", "Нечего перечислять", false},
    {FindingCode::MissingData, "MISSING_DATA", "Не хватает данных", false},
    {FindingCode::TextCut, "TEXT_CUT", "Текст обрезан", false},
    {FindingCode::TextChanged, "TEXT_CHANGED", "Символы заменены", false},
    {FindingCode::BankUnknown, "BANK_UNKNOWN", "БИК не найден в справочнике", false},
    {FindingCode::StaleIndex, "STALE_INDEX", "Индекс не соответствует таблице", false},
}};

const CodeInfo& info(FindingCode code) {
  return kCodes[static_cast<size_t>(code)];
}

// A value on one line of a tab-separated record.
std::string oneField(std::string s) {
  // A tab or line break inside a value would split the tab-separated record or its CR LF line, so
  // each one becomes a blank.
  std::replace_if(s.begin(), s.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  return s;
}

}  // namespace

const std::vector<FindingCode>& AllFindingCodes() {
  // The list is built once, on the first call, from the table.
  static const std::vector<FindingCode> all = [] {
    std::vector<FindingCode> v;
    for (const CodeInfo& c : kCodes) v.push_back(c.code);
    return v;
  }();
  return all;
}

std::string_view CodeName(FindingCode code) { return info(code).name; }
std::string CodeTitle(FindingCode code) { return w(info(code).titleUtf8); }
bool IsExcludable(FindingCode code) { return info(code).excludable; }

// std::map orders codes by their enum value, so the report shows counts in the table's order.
std::map<FindingCode, int64_t> CheckReport::counts() const {
  std::map<FindingCode, int64_t> n;
  for (const Finding& f : findings) ++n[f.code];
  return n;
}

std::vector<int32_t> CheckReport::excludableRecords() const {
  std::vector<int32_t> recs;
  for (const Finding& f : findings)
    if (IsExcludable(f.code) && f.recNo > 0) recs.push_back(f.recNo);
  std::sort(recs.begin(), recs.end());
  recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
  return recs;
}

std::string BatchLine(const Finding& f) {
  return std::string(CodeName(f.code)) + '\t' + std::to_string(f.recNo) + '\t' + oneField(f.tabN) + '\t' +
         oneField(f.fullName) + '\t' + oneField(f.text);
}

std::string ReportText(const CheckReport& report, std::string_view heading) {
  std::string out(heading);
  out += "\r\n";
  out += w("Проверено сотрудников: ") + std::to_string(report.employees) + "\r\n";
  out += w("Найдено замечаний: ") + std::to_string(report.findings.size()) + "\r\n";
  for (const auto& [code, n] : report.counts())
    out += "  " + std::string(CodeName(code)) + " (" + CodeTitle(code) + "): " + std::to_string(n) + "\r\n";
  out += "\r\n";
  for (const Finding& f : report.findings) {
    out += BatchLine(f);
    // The value goes after the text as an extra column only when it is present; BatchLine itself
    // never carries it.
    if (!f.value.empty()) out += '\t' + oneField(f.value);
    out += "\r\n";
  }
  return out;
}

}  // namespace kebank::check
