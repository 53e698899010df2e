// A whole register run on a generated firm with the stand-in payroll
// library: the amounts printed in the register are the amounts of the bank
// file, line by line, and the total in words is the total in figures.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "DemoModel.h"
#include "InstallationWriter.h"
#include "app/BankMain.h"
#include "app/Startup.h"
#include "bankfile/BankFile.h"
#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "platform/payroll/DynamicPayrollLibrary.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportVariables.h"
#include "platform/report/Value.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScriptedUi.h"
#include "report/DMBankFR.h"
#include "report/NumTools.h"
#include "tables/DMSpis.h"
#include "../tables/TestInstall.h"

namespace kebank::report {
namespace {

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

TEST(RegisterEndToEnd, PrintedAmountsAreTheBankFileAndTheWordsAreTheTotal) {
  kebank::testing::TempDir tmp;
  const fs::path dir = tmp.path() / "prog";
  demo::DemoOptions o;
  o.employees = 150;
  o.seed = 7;
  demo::WriteOptions wo;
  wo.payrollLibrary = fs::path(KEBANK_BIN_DIR) / "libKe_dll.so";
  demo::writeInstallation(demo::generateInstallation(o), dir, wo);

  const fs::path cwd = fs::current_path();
  Environment env = app::StartUp(dir.string());
  // As the module does before it loads the library: name the installation.
  ::setenv(app::kPayrollHomeVariable, dir.c_str(), 1);
  auto library = payroll::DynamicPayrollLibrary::load({dir.string()});
  ScreenUi ui;
  ReportVariables vars;
  ModuleContext ctx;
  ctx.env = &env;
  ctx.payroll = library.get();
  ctx.ui = &ui;
  ctx.vars = &vars;
  library->keltaDataModCreat();
  auto set = tables::TDModSpis::create(env);
  ctx.dmSpis = set.get();
  for (auto id : {tables::TableId::Spis, tables::TableId::ExtSpis, tables::TableId::Firma, tables::TableId::Shop,
                  tables::TableId::SprYder, tables::TableId::Ank})
    set->table(id).open();

  PreparedReport printed;
  bankfile::BankFileResult bank;
  RunJobHooks hooks;
  hooks.showDialog = [](int) { return true; };
  hooks.preview = [&](const PreparedReport& r) { printed = r; };
  hooks.makeBankFile = [&](int job) {
    bank = bankfile::MakeBankFile(ctx, job);
    return bank.made;
  };
  const RunJobResult r = RunJob(ctx, 0, hooks);
  ASSERT_EQ(r.outcome, RunJobOutcome::BankFileMade) << bank.reason;

  // The register's rows: the cells of the "Сумма зачисления" column (x 532,
  // width 116) below the page header, in page and row order; the summary's
  // total stands in the same column on the last page under "Итого".
  std::vector<int64_t> rows;
  int64_t printedTotal = -1;
  QString words;
  for (const PreparedPage& page : printed.pages) {
    std::map<float, const TextRun*> amountByRow, otherCells;
    bool totalRow = false;
    for (const TextRun& t : page.texts) {
      if (t.text == QString::fromUtf8("Итого")) totalRow = true;
      if (t.clipX >= 531 && t.clipX <= 533 && t.clipW > 100 && t.clipW < 120) amountByRow[t.clipY] = &t;
      if (t.text.contains(QString::fromUtf8("руб.")) && t.text.contains(QString::fromUtf8("коп."))) words = t.text;
    }
    for (const auto& [y, t] : amountByRow) {
      if (t->text == QString::fromUtf8("Сумма зачисления")) continue;
      if (totalRow && y == amountByRow.rbegin()->first) printedTotal = moneyOf(t->text);
      else rows.push_back(moneyOf(t->text));
    }
  }
  ASSERT_EQ(rows.size(), static_cast<size_t>(vars.get("RecCount").rawNumber()));

  // The bank file: one record per employee with an amount, in the same order.
  auto dbf = xbase::Cursor::open(bank.targetPath);
  std::vector<int64_t> filed;
  int64_t fileTotal = 0;
  for (dbf->goTop(); !dbf->eof(); dbf->skip(1)) {
    int64_t v = 0;
    std::string raw = dbf->fieldRaw("SBK_SUM");
    raw.erase(0, raw.find_first_not_of(' '));
    ASSERT_TRUE(parseFixed(raw, v));
    filed.push_back(v);
    fileTotal += v;
  }
  std::vector<int64_t> paid;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(paid), [](int64_t v) { return v > 0; });
  ASSERT_FALSE(paid.empty());
  EXPECT_EQ(paid, filed);
  EXPECT_EQ(printedTotal, fileTotal);
  EXPECT_EQ(text::utf8ToCp1251(words.toStdString()), SumPropisRub(fileTotal));

  for (auto id : {tables::TableId::Spis, tables::TableId::ExtSpis, tables::TableId::Firma, tables::TableId::Shop,
                  tables::TableId::SprYder, tables::TableId::Ank})
    set->table(id).close();
  library->keltaDataModDestroy();
  fs::current_path(cwd);
}

}  // namespace
}  // namespace kebank::report
