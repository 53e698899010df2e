// The check before sending, run as the accountant's scripts run it: the real
// program in batch mode over a generated firm with faults planted employee
// by employee. The check must list exactly the planted employees with their
// codes, --check and --strict must leave the installation's settings as they
// were and write nothing, and a clean firm must pass.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DemoModel.h"
#include "InstallationWriter.h"
#include "check/BankCodes.h"
#include "common/Dates.h"
#include "platform/text/CodePage.h"
#include "../tables/TestInstall.h"

namespace kebank {
namespace {

namespace fs = std::filesystem;
using text::w;

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string digits(int64_t n, size_t width) {
  std::string s = std::to_string(n);
  return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

// A demo firm in which every selected employee is paid and has a sound
// salary account at the salary bank and a sound card: the check has nothing
// to say about it until a fault is planted.
struct CleanFirm {
  demo::Installation inst;
  std::vector<size_t> live;  // positions of the live employees (record number - 1)

  explicit CleanFirm(int employees) {
    demo::DemoOptions o;
    o.employees = employees;
    o.seed = 11;
    inst = demo::generateInstallation(o);
    const std::string bic = inst.banks.front().bic;
    for (size_t i = 0; i < inst.employees.size(); ++i) {
      demo::Employee& e = inst.employees[i];
      if (e.deleted) continue;
      live.push_back(i);
      e.dataOut = 0;
      e.tabN = digits(static_cast<int64_t>(i + 1), 5);
      inst.accruals.push_back({e.unic, w("ОКЛАД"), 5000000 + static_cast<int64_t>(i) * 100, o.month, 2, false});
      demo::ExtRecord* x = nullptr;
      for (demo::ExtRecord& r : inst.extRecords)
        if (!r.deleted && r.unic == e.unic) x = &r;
      if (!x) {
        demo::ExtRecord fresh;
        fresh.unic = e.unic;
        x = &inst.extRecords.emplace_back(fresh);
      }
      x->bik1 = x->bik2 = x->bik3 = x->card2 = x->card3 = "";
      x->bnkSchet = check::WithControlKey(bic, "408178100" + digits(static_cast<int64_t>(i + 1), 11));
      const std::string card = "427601" + digits(static_cast<int64_t>(i + 1), 9);
      x->bnkCard = card + check::LuhnDigit(card);
    }
  }

  demo::Employee& employee(size_t n) { return inst.employees[live.at(n)]; }
  int32_t recNo(size_t n) const { return static_cast<int32_t>(live.at(n) + 1); }
  demo::ExtRecord& ext(size_t n) {
    for (demo::ExtRecord& r : inst.extRecords)
      if (!r.deleted && r.unic == employee(n).unic) return r;
    throw std::logic_error("no extended record");
  }

  void write(const fs::path& dir) const {
    demo::WriteOptions wo;
    wo.payrollLibrary = fs::path(KEBANK_BIN_DIR) / "libKe_dll.so";
    demo::writeInstallation(inst, dir, wo);
  }
};

struct KebankRun {
  int exit = -1;
  std::vector<std::string> lines;  // standard output, UTF-8
  std::set<std::pair<std::string, int32_t>> findings;  // code, record number
  std::string errors;  // standard error, for the failure messages
};

KebankRun runKebank(const fs::path& home, const std::string& options, const std::string& mode) {
  const fs::path errors = home.parent_path() / "stderr.txt";
  const std::string cmd = std::string(KEBANK_BIN_DIR) + "/kebank --batch " + options + " --home '" + home.string() +
                          "' " + mode + " 2>'" + errors.string() + "'";
  KebankRun r;
  std::FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) return r;
  std::string text;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, out) != nullptr) text += buf;
  const int status = ::pclose(out);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.errors = readBytes(errors);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    r.lines.push_back(line);
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const size_t tab2 = line.find('\t', tab + 1);
    r.findings.emplace(line.substr(0, tab), std::stoi(line.substr(tab + 1, tab2 - tab - 1)));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
  }
  return r;
}

TEST(CheckBeforeSending, ACleanFirmPassesAndNothingIsWritten) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "prog";
  CleanFirm(40).write(dir);
  const std::string settings = readBytes(dir / "FIRMA" / "KELTA.INI");
  const KebankRun r = runKebank(dir, "--check", "REESTR_BANK");
  EXPECT_EQ(r.exit, 0) << r.errors;
  EXPECT_TRUE(r.lines.empty()) << r.lines.front();
  EXPECT_EQ(readBytes(dir / "FIRMA" / "KELTA.INI"), settings);
  EXPECT_FALSE(fs::exists(dir / "ved.pdf"));
  EXPECT_TRUE(fs::is_empty(dir / "bank") || !fs::exists(dir / "bank"));
}

TEST(CheckBeforeSending, EveryPlantedFaultOfTheRegisterIsFoundAndNothingElse) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "prog";
  CleanFirm firm(40);
  const std::string bic = firm.inst.banks.front().bic;
  std::set<std::pair<std::string, int32_t>> planted;
  auto plant = [&](size_t n, const char* code) { planted.emplace(code, firm.recNo(n)); };

  firm.ext(0).bnkSchet = "";
  plant(0, "NO_ACCOUNT");
  firm.ext(1).bnkSchet.pop_back();
  plant(1, "ACCOUNT_FORMAT");
  std::string& keyed = firm.ext(2).bnkSchet;
  keyed[8] = keyed[8] == '9' ? '0' : static_cast<char>(keyed[8] + 1);
  plant(2, "ACCOUNT_KEY");
  firm.ext(4).bnkSchet = firm.ext(3).bnkSchet;
  plant(3, "DUPLICATE_ACCOUNT");
  plant(4, "DUPLICATE_ACCOUNT");
  // "00006" and "6" are one personnel number in the file.
  firm.employee(6).tabN = std::to_string(std::stoi(firm.employee(5).tabN));
  plant(5, "DUPLICATE_TAB_N");
  plant(6, "DUPLICATE_TAB_N");
  {
    const demo::Employee& e = firm.employee(7);
    const int month = firm.inst.options.month, year = firm.inst.options.year;
    const int32_t end = dayNumber(year, month, daysInMonth(year, month));
    firm.inst.deductions.push_back({e.unic, w("ЗАЙМ"), e.surname, {}, 99999900, month, end, end - 5, end, false});
    plant(7, "NO_PAY");
  }
  firm.employee(8).surname = w("Константинопольская-Белая");  // 25 letters: the full name outgrows SBK_FIO's 40
  firm.employee(8).name = w("Александра-Мария");
  firm.employee(8).patron = w("Владимировна-Оглы");
  plant(8, "TEXT_CUT");
  firm.employee(9).patron = w("Ильич \"младший\"");  // a quote would end the quoted value
  plant(9, "TEXT_CHANGED");
  firm.ext(10).bik1 = "049999999";  // a bank missing from BIK.DBF, the account keyed for it
  firm.ext(10).bnkSchet = check::WithControlKey("049999999", firm.ext(10).bnkSchet);
  plant(10, "BANK_UNKNOWN");
  firm.write(dir);

  const std::string settings = readBytes(dir / "FIRMA" / "KELTA.INI");
  const KebankRun checked = runKebank(dir, "--check", "REESTR_BANK");
  EXPECT_EQ(checked.exit, 3) << checked.errors;
  EXPECT_EQ(checked.findings, planted);
  EXPECT_EQ(readBytes(dir / "FIRMA" / "KELTA.INI"), settings);
  // Each of a pair with one value names the other one.
  auto lineOf = [&checked](const std::string& code, int32_t rec) {
    for (const auto& l : checked.lines)
      if (l.rfind(code + "\t" + std::to_string(rec) + "\t", 0) == 0) return l;
    return std::string();
  };
  for (const auto& [code, a, b] : {std::tuple{"DUPLICATE_ACCOUNT", 3, 4}, std::tuple{"DUPLICATE_TAB_N", 5, 6}})
    for (const auto& [me, other] : {std::pair{a, b}, std::pair{b, a}}) {
      const std::string line = lineOf(code, firm.recNo(me));
      const std::string names = "(таб. № " + firm.employee(other).tabN + ", запись " + std::to_string(firm.recNo(other)) + ")";
      EXPECT_NE(line.find(names), std::string::npos) << line << "\n" << names;
    }

  // --strict: the findings come out, and the run stops before anything is written.
  const KebankRun strict = runKebank(dir, "--strict", "REESTR_BANK");
  EXPECT_EQ(strict.exit, 3);
  EXPECT_EQ(strict.findings, planted);
  EXPECT_EQ(readBytes(dir / "FIRMA" / "KELTA.INI"), settings);
  EXPECT_FALSE(fs::exists(dir / "ved.pdf"));
  for (const auto& e : fs::directory_iterator(dir / "bank"))
    EXPECT_NE(e.path().extension(), ".DBF") << e.path();

  // Without the options the run goes on: findings first, the file's summary last.
  const KebankRun full = runKebank(dir, "", "REESTR_BANK");
  EXPECT_EQ(full.exit, 0) << full.errors;
  EXPECT_EQ(full.findings, planted);
  ASSERT_FALSE(full.lines.empty());
  EXPECT_EQ(full.lines.back().rfind("Файл для банка сформирован: ", 0), 0u) << full.lines.back();
  bool listSaved = false;
  for (const auto& e : fs::directory_iterator(dir / "bank"))
    if (e.path().extension() == ".txt") {
      const std::string list = readBytes(e.path());
      listSaved = list.find("NO_ACCOUNT\t" + std::to_string(firm.recNo(0)) + "\t") != std::string::npos &&
                  list.find("\r\n") != std::string::npos;
    }
  EXPECT_TRUE(listSaved);
}

TEST(CheckBeforeSending, CardsAndPersonalDataOfTheListsAreChecked) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "prog";
  CleanFirm firm(30);
  firm.ext(0).bnkCard.back() = firm.ext(0).bnkCard.back() == '9' ? '0' : static_cast<char>(firm.ext(0).bnkCard.back() + 1);
  firm.ext(1).bnkCard = firm.ext(1).bnkCard.substr(0, 15);
  firm.employee(2).pasp = "";
  firm.write(dir);

  auto withCode = [](const KebankRun& r, const std::string& code) {
    std::set<int32_t> recs;
    for (const auto& [c, rec] : r.findings)
      if (c == code) recs.insert(rec);
    return recs;
  };
  const KebankRun reissue = runKebank(dir, "--check", "REMAKE_BANK");
  EXPECT_EQ(reissue.exit, 3);
  EXPECT_EQ(withCode(reissue, "CARD_LUHN"), (std::set<int32_t>{firm.recNo(0), firm.recNo(1)}));
  const KebankRun opening = runKebank(dir, "--check", "OPEN_BANK");
  EXPECT_EQ(withCode(opening, "MISSING_DATA").count(firm.recNo(2)), 1u);
  EXPECT_TRUE(withCode(opening, "CARD_LUHN").empty());
}

// The findings read as sentences, also when a value is missing or is a text
// in place of a code.
TEST(CheckBeforeSending, AMissingCardAndABankNotChosenAreSaidAsSuch) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "prog";
  CleanFirm firm(30);
  firm.ext(0).bnkCard = "";
  firm.ext(1).bnkCard = firm.ext(1).bnkCard.substr(0, 15);
  firm.write(dir);
  auto textOf = [](const KebankRun& r, const std::string& code, int32_t rec) {
    for (const auto& l : r.lines)
      if (l.rfind(code + "\t" + std::to_string(rec) + "\t", 0) == 0) return l.substr(l.rfind('\t') + 1);
    return std::string();
  };
  const KebankRun reissue = runKebank(dir, "--check", "REMAKE_BANK");
  EXPECT_EQ(textOf(reissue, "CARD_LUHN", firm.recNo(0)), "Нет номера карты");
  EXPECT_EQ(textOf(reissue, "CARD_LUHN", firm.recNo(1)),
            "Номер карты «" + firm.ext(1).bnkCard + "» не из 16-19 цифр или не проходит проверку контрольной цифры");

  // The conditions dialog stores "Банк не выбран" in place of a BIC when no
  // bank was chosen; the rule that pays into that bank is then checked.
  const fs::path ini = dir / "FIRMA" / "KELTA.INI";
  std::string settings = readBytes(ini);
  for (const auto& [key, value] : {std::pair{std::string("sBikMan="), w("Банк не выбран")},
                                   std::pair{std::string("iFilBik="), std::string("1")}}) {
    const size_t at = settings.find("\r\n" + key);
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = settings.find("\r\n", at + 2);
    settings.replace(at + 2 + key.size(), end - at - 2 - key.size(), value);
  }
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << settings;
  const KebankRun reg = runKebank(dir, "--check", "REESTR_BANK");
  std::string said;
  for (const auto& l : reg.lines)
    if (l.rfind("BANK_UNKNOWN\t", 0) == 0) said = l.substr(l.rfind('\t') + 1);
  EXPECT_EQ(said,
            "Банк не выбран: в условиях вместо БИК записано «Банк не выбран». Выберите банк из справочника банков "
            "BIK.DBF")
      << reg.errors;
}

TEST(CheckBeforeSending, AnEmployeeIndexThatMissesNewRecordsIsNamed) {
  testing::TempDir tmp;
  const fs::path before = tmp.path() / "before", after = tmp.path() / "after";
  CleanFirm firm(20);
  firm.write(before);
  // A new employee appended by a program that did not update the indexes.
  demo::Employee added = firm.employee(0);
  added.unic = "NEW00001";
  added.tabN = "99999";
  firm.inst.employees.push_back(added);
  firm.write(after);
  int copied = 0;
  for (const demo::IndexSpec& spec : demo::demoIndexes(firm.inst.options))
    if (fs::path(spec.table).filename() == "SPIS.DBF") {
      fs::copy_file(before / spec.file, after / spec.file, fs::copy_options::overwrite_existing);
      ++copied;
    }
  ASSERT_GT(copied, 0);

  const KebankRun r = runKebank(after, "--check", "REESTR_BANK");
  EXPECT_EQ(r.exit, 3) << r.errors;
  ASSERT_FALSE(r.findings.empty());
  for (const auto& [code, rec] : r.findings) {
    EXPECT_EQ(code, "STALE_INDEX");
    EXPECT_EQ(rec, 0);
  }
  for (const std::string& line : r.lines) {
    EXPECT_NE(line.find(".ntx"), std::string::npos) << line;
    EXPECT_NE(line.find("Переиндексируйте базы в программе расчёта зарплаты"), std::string::npos) << line;
  }
  // A run cannot walk the employees through such an index: it ends as on a
  // damaged index, before anything is written.
  const KebankRun run = runKebank(after, "", "REESTR_BANK");
  EXPECT_EQ(run.exit, 1) << run.errors;
  EXPECT_NE(run.errors.find("spis_fio.ntx"), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(after / "ved.pdf"));
}

}  // namespace
// An index whose pages the engine cannot read at all is named once in the
// engine's words, not once more as its own reason.
TEST(CheckBeforeSending, AnUnreadableEmployeeIndexIsNamedOnce) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "firm";
  CleanFirm firm(20);
  firm.write(dir);
  fs::path garbled;
  for (const demo::IndexSpec& spec : demo::demoIndexes(firm.inst.options))
    if (fs::path(spec.table).filename() == "SPIS.DBF" && garbled.empty()) garbled = dir / spec.file;
  ASSERT_FALSE(garbled.empty());
  {
    std::fstream f(garbled, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(1024);
    const std::string noise(600, '\xA5');
    f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }
  const KebankRun r = runKebank(dir, "--check", "REESTR_BANK");
  EXPECT_EQ(r.exit, 3) << r.errors;
  bool named = false;
  for (const std::string& line : r.lines) {
    if (line.rfind("STALE_INDEX\t", 0) != 0) continue;
    named = true;
    const std::string advice = "Переиндексируйте базы в программе расчёта зарплаты";
    const size_t first = line.find(advice);
    ASSERT_NE(first, std::string::npos) << line;
    EXPECT_EQ(line.find(advice, first + 1), std::string::npos) << line;
  }
  EXPECT_TRUE(named) << r.errors;
}

}  // namespace kebank
