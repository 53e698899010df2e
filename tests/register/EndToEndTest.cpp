// A whole register run on a generated firm with the stand-in payroll
// library: the amounts printed in the register are the amounts of the bank
// file, line by line, and the total in words is the total in figures.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <map>

#include "DemoModel.h"
#include "InstallationWriter.h"
#include "app/BankMain.h"
#include "app/Startup.h"
#include "bankfile/BankFile.h"
#include "common/Dates.h"
#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "platform/payroll/DynamicPayrollLibrary.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportVariables.h"
#include "platform/report/Value.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScriptedUi.h"
#include "app/RegisterRun.h"
#include "report/AmountInWords.h"
#include "tables/PayrollTables.h"
#include "../tables/TestInstall.h"

namespace kebank::report {

// The report engine that lays out and renders the module's documents.
using namespace kebank::reportengine;
namespace {

using app::RegisterOutcome;
using app::RegisterRunResult;
using app::RegisterRunServices;
using app::RunRegister;

namespace fs = std::filesystem;
using text::w;

class QtApp : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "register-e2e-test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  }
};
::testing::Environment* const qtApp = ::testing::AddGlobalTestEnvironment(new QtApp);

// The scripted interface, but on screen: the run hands the prepared report
// to the preview instead of writing a PDF.
class ScreenUi : public ui::ScriptedUi {
 public:
  bool isBatch() const override { return false; }
};

// "1 234,50" -> ten-thousandths.
int64_t moneyOf(const QString& s) {
  int64_t v = 0;
  EXPECT_TRUE(parseFixed(text::utf8ToCp1251(s.toStdString()), v)) << s.toStdString();
  return v;
}

int64_t fieldMoney(xbase::Cursor& c, const char* field) {
  int64_t v = 0;
  std::string raw = c.fieldRaw(field);
  raw.erase(0, raw.find_first_not_of(' '));
  EXPECT_TRUE(parseFixed(raw, v)) << field << " " << raw;
  return v;
}

// One printed register row, read from the cells of its columns.
struct PrintedRow {
  int64_t number = 0;
  QString name, account;
  int64_t amount = 0, withheld = 0;
  int64_t tabN = 0;
};

struct PrintedRegister {
  std::vector<PrintedRow> rows;
  int64_t total = -1, withheldTotal = -1;
  QString words, employees;
  std::vector<QString> pageMarks;  // "Лист N из M" of each page
};

bool isNumber(const QString& s) {
  bool ok = false;
  s.toLongLong(&ok);
  return ok;
}

// The register's rows by their "№ п/п" cell (x 72, width 40); the other
// cells of a row share its top. Lines of a wrapped cell are joined.
PrintedRegister readRegister(const PreparedReport& printed) {
  PrintedRegister out;
  for (const PreparedPage& page : printed.pages) {
    std::map<float, std::map<int, QString>> cells;  // row top -> column x -> text
    for (const TextRun& t : page.texts) {
      QString& cell = cells[t.clipY][static_cast<int>(std::lround(t.clipX))];
      if (!cell.isEmpty()) cell += QLatin1Char(' ');
      cell += t.text;
      if (t.text.startsWith(QString::fromUtf8("Лист "))) out.pageMarks.push_back(t.text);
    }
    for (auto& [top, row] : cells) {
      if (row.count(72) && std::abs(row[72].size()) > 0 && isNumber(row[72]) && row.count(532)) {
        PrintedRow r;
        r.number = row[72].toLongLong();
        r.name = row[112];
        r.account = row[396];
        r.amount = moneyOf(row[532]);
        r.withheld = moneyOf(row[728]);
        r.tabN = row[648].toLongLong();
        out.rows.push_back(r);
      } else if (row[72] == QString::fromUtf8("Итого")) {
        out.employees = row[396];
        out.total = moneyOf(row[532]);
        out.withheldTotal = moneyOf(row[728]);
      }
      if (row[172].contains(QString::fromUtf8("руб."))) out.words = row[172];
    }
  }
  return out;
}

struct BankRecord {
  QString name;
  int64_t amount = 0, withheld = 0, tabN = 0;
  std::string account;
};

std::vector<BankRecord> readBankFile(const std::string& path) {
  std::vector<BankRecord> out;
  auto dbf = xbase::Cursor::open(path);
  for (dbf->goTop(); !dbf->eof(); dbf->skip(1)) {
    BankRecord r;
    r.amount = fieldMoney(*dbf, "SBK_SUM");
    r.withheld = fieldMoney(*dbf, "VZS");
    // The bank's file is in code page 866 as it stands on disk.
    r.name = QString::fromStdString(text::cp866ToUtf8(dbf->fieldString("SBK_FIO"))).trimmed();
    r.tabN = dbf->fieldInt("TABNOM");
    r.account = text::cp866ToCp1251(dbf->fieldString("SBK_NUM"));
    out.push_back(r);
  }
  return out;
}

// A demo firm of 60 with two hand-made cases: an employee hired after the
// payment month whom the payroll still pays for it, and one whose
// deductions exceed what he earned.
struct DemoFirm {
  kebank::testing::TempDir tmp;
  fs::path dir = tmp.path() / "prog";
  int64_t lateTab = 0, negativeTab = 0;

  // plant: changes made to the generated firm before it is written.
  explicit DemoFirm(const std::function<void(demo::Installation&)>& plant = {}) {
    demo::DemoOptions o;
    o.employees = 60;
    o.seed = 7;
    demo::Installation inst = demo::generateInstallation(o);
    if (plant) plant(inst);
    const int32_t monthEnd = dayNumber(o.year, o.month, daysInMonth(o.year, o.month));
    demo::Employee* late = nullptr;
    demo::Employee* negative = nullptr;
    for (auto& e : inst.employees) {
      if (e.deleted || e.dataOut != 0) continue;
      if (!late) late = &e;
      else if (!negative) negative = &e;
    }
    late->dataIn = monthEnd + 10;  // hired in the next month
    inst.accruals.push_back({late->unic, w("ОКЛАД"), 1234567, o.month, 2, false});
    inst.deductions.push_back({negative->unic, w("ЗАЙМ"), negative->surname, {}, 99999900, o.month, monthEnd,
                               monthEnd - 5, monthEnd, false});
    lateTab = std::stoll(late->tabN);
    negativeTab = std::stoll(negative->tabN);
    demo::WriteOptions wo;
    wo.payrollLibrary = fs::path(KEBANK_BIN_DIR) / "libKe_dll.so";
    demo::writeInstallation(inst, dir, wo);
  }
};

// The module's context over the firm as the module run builds it: the
// library named and loaded, the six tables open; all released at the end.
struct ModuleOnFirm {
  const fs::path cwd = fs::current_path();
  Environment env;
  std::unique_ptr<payroll::DynamicPayrollLibrary> library;
  ScreenUi ui;
  ReportVariables vars;
  ModuleContext ctx;
  std::unique_ptr<tables::PayrollTables> set;
  static constexpr tables::TableId kIds[] = {tables::TableId::Spis, tables::TableId::ExtSpis, tables::TableId::Firma,
                                             tables::TableId::Shop, tables::TableId::SprYder, tables::TableId::Ank};

  explicit ModuleOnFirm(const DemoFirm& firm) : env(app::StartUp(firm.dir.string())) {
    // As the module does before it loads the library: name the installation.
    ::setenv(app::kPayrollHomeVariable, firm.dir.c_str(), 1);
    library = payroll::DynamicPayrollLibrary::load({firm.dir.string()});
    ctx.env = &env;
    ctx.payroll = library.get();
    ctx.ui = &ui;
    ctx.vars = &vars;
    library->keltaDataModCreat();
    set = tables::PayrollTables::create(env);
    ctx.payrollTables = set.get();
    for (auto id : kIds) set->table(id).open();
  }
  ~ModuleOnFirm() {
    for (auto id : kIds) set->table(id).close();
    library->keltaDataModDestroy();
    fs::current_path(cwd);
  }
};

TEST(RegisterEndToEnd, RowsTotalWordsAndBankFileAgreeEmployeeByEmployeeUnderEveryCondition) {
  DemoFirm firm;
  ModuleOnFirm run(firm);
  Environment& env = run.env;
  ModuleContext& ctx = run.ctx;
  ReportVariables& vars = run.vars;

  struct Condition {
    const char* name;
    int lastMes;
    bool firstHalf;
    int filVidNY;
    const char* vidNY;
  };
  const Condition conditions[] = {
      {"whole month", 3, false, 0, ""},
      {"first half", 3, true, 0, ""},
      {"only the advance", 3, false, 1, "АВАНС"},
      {"several kinds", 3, false, 2, "АВАНС"},
      {"previous month", 2, false, 0, ""},
  };
  for (const Condition& c : conditions) {
    SCOPED_TRACE(c.name);
    env.iniFirm.writeInteger("Main", "iLastMes", c.lastMes);
    env.iniFirm.writeBool("Vedom", "b1Half", c.firstHalf);
    env.iniFirm.writeInteger("Vedom", "iFilVidNY", c.filVidNY);
    env.iniFirm.writeString("Vedom", "sVidNY", w(c.vidNY));
    env.iniFirm.writeString("Main", "sFilSpis", "");

    PreparedReport printed;
    bankfile::BankFileResult bank;
    RegisterRunServices hooks;
    hooks.showConditions = [](int) { return true; };
    hooks.preview = [&](IncrementalReport& r) {
      r.layOutAll();
      printed = r.store().toReport();
    };
    const RegisterRunResult r = RunRegister(ctx, 0, hooks);
    bank = r.file;
    ASSERT_EQ(r.outcome, RegisterOutcome::BankFileMade) << bank.reason;

    const PrintedRegister reg = readRegister(printed);
    const std::vector<BankRecord> file = readBankFile(bank.targetPath);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(reg.rows.size(), file.size());
    int64_t fileTotal = 0, fileWithheld = 0;
    for (size_t i = 0; i < file.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i + 1));
      const PrintedRow& row = reg.rows[i];
      EXPECT_EQ(row.number, static_cast<int64_t>(i + 1));
      EXPECT_EQ(row.name.simplified(), file[i].name.simplified());
      EXPECT_EQ(row.tabN, file[i].tabN);
      EXPECT_EQ(row.amount, file[i].amount);
      EXPECT_GT(row.amount, 0);
      EXPECT_EQ(row.withheld, file[i].withheld);
      EXPECT_EQ(text::utf8ToCp1251(row.account.toStdString()), file[i].account);
      fileTotal += file[i].amount;
      fileWithheld += file[i].withheld;
    }
    EXPECT_EQ(reg.total, fileTotal);
    EXPECT_EQ(reg.withheldTotal, fileWithheld);
    EXPECT_EQ(text::utf8ToCp1251(reg.words.toStdString()), amountInWords(fileTotal));
    EXPECT_EQ(reg.employees, QString::fromUtf8("Сотрудников: ") + QString::number(file.size()));
    ASSERT_EQ(reg.pageMarks.size(), printed.pages.size());
    for (size_t p = 0; p < printed.pages.size(); ++p)
      EXPECT_EQ(reg.pageMarks[p], QString::fromUtf8("Лист %1 из %2").arg(p + 1).arg(printed.pages.size()));

    // The hand-made cases: the late joiner is paid and printed for the whole
    // month; the employee in debt is on neither.
    auto printedTab = [&](int64_t tab) {
      return std::any_of(reg.rows.begin(), reg.rows.end(), [&](const PrintedRow& p) { return p.tabN == tab; });
    };
    auto filedTab = [&](int64_t tab) {
      return std::any_of(file.begin(), file.end(), [&](const BankRecord& b) { return b.tabN == tab; });
    };
    if (std::string(c.name) == "whole month") {
      EXPECT_FALSE(printedTab(firm.negativeTab));
      EXPECT_FALSE(filedTab(firm.negativeTab));
      EXPECT_TRUE(printedTab(firm.lateTab));
      EXPECT_TRUE(filedTab(firm.lateTab));
    }
    EXPECT_LT(file.size(), static_cast<size_t>(vars.get("RecCount").rawNumber()));
  }

}

// "Leave out the employees with errors": the register and the file are made
// without them, and still agree row by row, in their totals and counts.
TEST(RegisterEndToEnd, EmployeesLeftOutAtTheCheckAreInNeitherTheRegisterNorTheFile) {
  DemoFirm firm([](demo::Installation& inst) {
    // Two live employees with extended records: one account loses a digit,
    // one gets another bank's key.
    std::set<std::string> paid;  // live employees with pay in the month
    for (const demo::Accrual& a : inst.accruals)
      if (!a.deleted && a.month == inst.options.month) paid.insert(a.unic);
    for (const demo::Employee& e : inst.employees)
      if (e.deleted || e.dataOut != 0) paid.erase(e.unic);
    int planted = 0;
    // From the end: the firm's first employees are its hand-made cases.
    for (auto it = inst.extRecords.rbegin(); it != inst.extRecords.rend(); ++it) {
      demo::ExtRecord& x = *it;
      if (x.deleted || !paid.count(x.unic) || x.bnkSchet.size() != 20 || planted == 2) continue;
      if (planted == 0) x.bnkSchet.pop_back();
      else x.bnkSchet[8] = x.bnkSchet[8] == '9' ? '0' : static_cast<char>(x.bnkSchet[8] + 1);
      ++planted;
    }
  });
  ModuleOnFirm run(firm);
  ModuleContext& ctx = run.ctx;

  PreparedReport printed;
  bankfile::BankFileResult bank;
  check::CheckReport seen;
  RegisterRunServices hooks;
  hooks.showConditions = [](int) { return true; };
  hooks.preview = [&](IncrementalReport& r) {
    r.layOutAll();
    printed = r.store().toReport();
  };
  hooks.showProblems = [&](const check::CheckReport& r) {
    seen = r;
    return check::ProblemChoice::ExcludeProblems;
  };
  const RegisterRunResult r = RunRegister(ctx, 0, hooks);
  bank = r.file;
  ASSERT_EQ(r.outcome, RegisterOutcome::BankFileMade) << bank.reason;

  // The left-out employees by personnel number, from the check's own findings.
  std::set<int64_t> leftOut;
  const std::vector<int32_t> excluded = seen.excludableRecords();
  for (const check::Finding& f : seen.findings)
    if (std::binary_search(excluded.begin(), excluded.end(), f.recNo)) leftOut.insert(std::stoll(f.tabN));
  ASSERT_GE(leftOut.size(), 2u);
  const auto codes = seen.counts();
  EXPECT_EQ(codes.count(check::FindingCode::AccountFormat), 1u);
  EXPECT_EQ(codes.count(check::FindingCode::AccountKey), 1u) << text::cp1251ToUtf8(check::ReportText(seen, ""));

  const PrintedRegister reg = readRegister(printed);
  const std::vector<BankRecord> file = readBankFile(bank.targetPath);
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(reg.rows.size(), file.size());
  int64_t total = 0;
  for (size_t i = 0; i < file.size(); ++i) {
    EXPECT_EQ(reg.rows[i].tabN, file[i].tabN);
    EXPECT_EQ(reg.rows[i].amount, file[i].amount);
    EXPECT_EQ(text::utf8ToCp1251(reg.rows[i].account.toStdString()), file[i].account);
    EXPECT_EQ(leftOut.count(file[i].tabN), 0u) << file[i].tabN;
    total += file[i].amount;
  }
  EXPECT_EQ(reg.total, total);
  EXPECT_EQ(bank.totalKopecks * 100, total);
  EXPECT_EQ(bank.records, static_cast<int64_t>(file.size()));
  EXPECT_EQ(reg.employees, QString::fromUtf8("Сотрудников: ") + QString::number(file.size()));

}

}  // namespace
}  // namespace kebank::report
