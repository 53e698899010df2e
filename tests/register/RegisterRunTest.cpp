// The register run and the per-employee report values, on a small
// installation with a fake payroll library.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "../bankfile/BankInstall.h"
#include "platform/report/ReportVariables.h"
#include "report/DMBankFR.h"

namespace kebank::report {
namespace {

using bankfile::testing::BankInstall;
using kebank::testing::Row;
using text::w;
namespace fs = std::filesystem;

class QtApp : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "register-test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  }
};
::testing::Environment* const qtApp = ::testing::AddGlobalTestEnvironment(new QtApp);

const int64_t kRub = 10000;

std::vector<Row> employees() {
  return {
      {{"UNIC", "A1"}, {"SURNAME", w("Иванов")}, {"NAME", w("Пётр")}, {"PATRON", w("Сергеевич")},
       {"TAB_N", "00127"}, {"DATA_IN", "20050101"}, {"REZIDENT", "T"}},
      {{"UNIC", "B2"}, {"SURNAME", w("Петрова")}, {"NAME", ""}, {"PATRON", w("Ивановна")},
       {"TAB_N", "00128"}, {"DATA_IN", "20100510"}, {"REZIDENT", "T"}},
      {{"UNIC", "C3"}, {"SURNAME", w("Сидоров")}, {"NAME", w("Иван")}, {"PATRON", ""},
       {"TAB_N", "00129"}, {"REZIDENT", "F"}},
  };
}

std::vector<Row> extended() {
  return {{{"UNIC", "A1"}, {"BNK_SCHET", "40817810000000000001"}, {"BNK_CARD", "4000000000000001"}},
          {{"UNIC", "B2"}, {"BNK_SCHET", "40817810000000000002"}, {"BNK_CARD", "4000000000000002"}}};
}

struct RunFixture : ::testing::Test {
  BankInstall b{employees(), extended(), {}};
  ReportVariables vars;

  RunFixture() {
    b.ctx.vars = &vars;
    const std::vector<xbase::FieldDef> firma = {
        {"NAME", 'C', 240, 0}, {"SURNAME", 'C', 20, 0}, {"NAME2", 'C', 13, 0}, {"PATRON", 'C', 15, 0}};
    kebank::testing::writeTable(b.in.firmDir("work") / "FIRMA.DBF", firma,
                                {{{"NAME", w("ООО Ромашка")}, {"SURNAME", w("Кузнецова")}, {"NAME2", w("Анна")},
                                  {"PATRON", w("Львовна")}}});
    b.set->apTFirma().open();
    b.payroll.inHand = {{1, 1234 * kRub + 5000}, {2, 700 * kRub}, {3, -150 * kRub}};
    b.payroll.writs = {{1, 200 * kRub}, {2, 50 * kRub}};
  }

  std::string textOf(const char* name) { return vars.get(name).textValue(); }
};

TEST_F(RunFixture, EmployeeValuesFollowTheLibraryAndTheStoredConditions) {
  b.setting("Main", "iLastMes", "3");
  b.setting("Vedom", "b1Half", "1");
  b.employee(1);
  SetManVariables(b.ctx, vars);
  EXPECT_EQ(vars.get("InHand").rawNumber(), 1234 * kRub + 5000);
  EXPECT_TRUE(vars.get("bViewMan").asBool());
  EXPECT_FALSE(vars.get("NotViewMan").asBool());
  EXPECT_EQ(textOf("SCH_MAN"), "40817810000000000001");
  EXPECT_EQ(textOf("KART_MAN"), "4000000000000001");
  EXPECT_EQ(textOf("KodVidDoxIspList"), "1");
  EXPECT_EQ(vars.get("YdIspList").rawNumber(), 200 * kRub);
  EXPECT_EQ(textOf("SumPropis"), w("Одна тысяча двести тридцать четыре руб. 50 коп."));
  EXPECT_EQ(textOf("FamIO"), w("Иванов П. С."));
  // SumInHand before the list, the writ deductions for half-month 5 with the list of this employee.
  const std::vector<std::string> calls = {"SpisGoTo 1", "SumInHand ''", "MakeList 3 3 1 0",
                                          "SumYder " + w("АЛИМ") + " 5 5 1001"};
  EXPECT_EQ(b.payroll.calls, calls);
  EXPECT_EQ(b.ctx.currentListSum, 1001);
}

TEST_F(RunFixture, NegativeAmountPrintsAsZeroAndAnEmployeeWithoutAccountGetsTheMarker) {
  b.setting("Bank", "iIspList", "0");
  b.employee(3);
  SetManVariables(b.ctx, vars);
  EXPECT_EQ(vars.get("InHand").rawNumber(), 0);
  EXPECT_TRUE(vars.get("NotViewMan").asBool());
  EXPECT_FALSE(vars.get("bViewMan").asBool());
  EXPECT_EQ(textOf("SumPropis"), w("Ноль руб. 00 коп."));
  EXPECT_EQ(textOf("SCH_MAN"), w("Не указан № для БИК"));
  EXPECT_EQ(textOf("KART_MAN"), "");
  EXPECT_EQ(textOf("KodVidDoxIspList"), "1");
  EXPECT_EQ(textOf("FamIO"), w("Сидоров И. ."));
}

TEST_F(RunFixture, EmployeeNotYetHiredGetsNoSumsButHisOwnAccount) {
  // Employee 2 joins on 10 May 2010; the payment month is April.
  b.setting("Main", "iLastMes", "4");
  b.employee(1);
  SetManVariables(b.ctx, vars);  // the employee before: paid, with a writ
  b.payroll.calls.clear();
  b.employee(2);
  SetManVariables(b.ctx, vars);
  EXPECT_EQ(b.payroll.calls, std::vector<std::string>{"SpisGoTo 2"});
  EXPECT_EQ(vars.get("InHand").rawNumber(), 0);
  EXPECT_EQ(vars.get("YdIspList").rawNumber(), 0);
  EXPECT_FALSE(vars.get("bViewMan").asBool());
  EXPECT_EQ(textOf("SCH_MAN"), "40817810000000000002");
  EXPECT_EQ(textOf("KART_MAN"), "4000000000000002");
  EXPECT_EQ(textOf("FamIO"), w("Петрова . И."));

  b.setting("Main", "iLastMes", "5");
  SetManVariables(b.ctx, vars);
  EXPECT_EQ(vars.get("InHand").rawNumber(), 700 * kRub);
  EXPECT_EQ(vars.get("YdIspList").rawNumber(), 50 * kRub);
}

TEST_F(RunFixture, RunLevelVariables) {
  struct Case { const char* year; const char* lastMes; const char* dateFin; };
  for (const Case& c : {Case{"2012", "2", "29.02.2012"}, Case{"2010", "2", "28.02.2010"},
                        Case{"2000", "2", "29.02.2000"}, Case{"1900", "2", "28.02.1900"},
                        Case{"2010", "12", "31.12.2010"}}) {
    b.in.env->sOtchGod = c.year;
    b.setting("Main", "iLastMes", c.lastMes);
    SetRunVariables(b.ctx, vars);
    EXPECT_EQ(textOf("DateStart"), std::string("01.01.") + c.year);
    EXPECT_EQ(textOf("DateFin"), c.dateFin);
  }
  b.setting("BankZure", "sFilBank", "123456");
  b.setting("Firma", "sSurnameRuk", w("Орлов"));
  b.setting("Main", "iStartMes", "3");
  SetRunVariables(b.ctx, vars);
  EXPECT_EQ(textOf("DateStart"), "01.03.2010");
  EXPECT_EQ(textOf("FILBANK"), "1234");
  EXPECT_EQ(textOf("FioDir"), w("Орлов . ."));
  EXPECT_EQ(textOf("FioBux"), w("Кузнецова А. Л."));
  EXPECT_EQ(textOf("NOMSHET"), std::string(20, '0'));
  EXPECT_EQ(textOf("R_SHET_SBER"), textOf("NOMSHET"));
  EXPECT_EQ(textOf("NAMEFIL"), w("Наименование филиала Сбербанка"));
  EXPECT_EQ(textOf("NAME_FIL_SBER"), w("Наименование"));
  EXPECT_EQ(textOf("OGRN"), "00");
  EXPECT_EQ(vars.get("DateSost").rawNumber(), 1);
  EXPECT_EQ(vars.get("RecCount").rawNumber(), 3);
}

struct Hooks {
  int dialogs = 0, bankFiles = 0;
  bool confirm = true;
  RunJobHooks hooks() {
    RunJobHooks h;
    h.showDialog = [this](int) { ++dialogs; return confirm; };
    h.makeBankFile = [this](int) { ++bankFiles; return true; };
    h.preview = [](const PreparedReport&) { FAIL() << "no preview in batch mode"; };
    return h;
  }
};

TEST_F(RunFixture, CancelledDialogEndsTheRunWithNothingWritten) {
  Hooks h;
  h.confirm = false;
  const RunJobResult r = RunJob(b.ctx, 0, h.hooks());
  EXPECT_EQ(r.outcome, RunJobOutcome::Cancelled);
  EXPECT_FALSE(fs::exists(b.in.exe / "bank"));
  EXPECT_TRUE(b.ui.shown().empty());
  EXPECT_EQ(h.bankFiles, 0);
}

TEST_F(RunFixture, RunWritesTemplateOnceAppliesSelectionAndAsksForTheFile) {
  b.setting("Main", "sFilSpis", "RECNO() = 2");
  Hooks h;
  RunJobResult r = RunJob(b.ctx, 0, h.hooks());
  EXPECT_EQ(r.outcome, RunJobOutcome::BankFileMade);
  EXPECT_EQ(h.bankFiles, 1);
  EXPECT_EQ(vars.get("RecCount").rawNumber(), 1);
  const fs::path tpl = b.in.exe / "bank" / "Reestr.frf";
  ASSERT_TRUE(fs::exists(tpl));
  ASSERT_TRUE(fs::exists(r.pdfPath));
  EXPECT_GE(r.pages, 1);
  ASSERT_EQ(b.ui.shown().size(), 1u);
  EXPECT_EQ(b.ui.shown()[0].text, w("Подготовить файл с данными?"));
  EXPECT_EQ(b.ui.shown()[0].question, ui::Question::PrepareBankFile);

  // An edited template file is left alone by the next run.
  kebank::testing::writeFile(tpl, "edited");
  b.ui.answer(ui::Question::PrepareBankFile, ui::idNo);
  r = RunJob(b.ctx, 0, h.hooks());
  EXPECT_EQ(r.outcome, RunJobOutcome::NoFileWanted);
  EXPECT_EQ(h.bankFiles, 1);
  EXPECT_EQ(kebank::testing::readFile(tpl), "edited");
}

// Cancel while the report is prepared: the run ends there, with no PDF (not
// even a part of one), no question about the bank file, and the settings as
// the dialog left them.
TEST_F(RunFixture, CancelWhilePreparingEndsTheRunWithNothingWritten) {
  b.setting("Main", "sFilSpis", "1=1");
  const fs::path ini = b.in.exe / "FIRMA" / "KELTA.INI";
  const std::string settings = kebank::testing::readFile(ini);
  b.ui.cancelProgressAt(2);
  Hooks h;
  const RunJobResult r = RunJob(b.ctx, 0, h.hooks());
  EXPECT_EQ(r.outcome, RunJobOutcome::Stopped);
  EXPECT_TRUE(r.pdfPath.empty());
  EXPECT_EQ(r.pages, 0);
  ASSERT_EQ(b.ui.progress().size(), 1u);
  EXPECT_TRUE(b.ui.progress()[0].cancellable);
  EXPECT_TRUE(b.ui.progress()[0].ended);
  EXPECT_LT(b.ui.progress()[0].updates.size(), 3u) << "the rows after Cancel are not laid out";
  EXPECT_TRUE(b.ui.shown().empty());
  EXPECT_EQ(h.bankFiles, 0);
  for (const auto& e : fs::directory_iterator(b.in.exe))
    EXPECT_NE(e.path().extension(), ".pdf") << e.path();
  EXPECT_EQ(kebank::testing::readFile(ini), settings);
}

TEST_F(RunFixture, AFileNamedBankStopsTheRunBeforeTheReport) {
  kebank::testing::writeFile(b.in.exe / "bank", "not a directory");
  Hooks h;
  EXPECT_ANY_THROW(RunJob(b.ctx, 1, h.hooks()));
  EXPECT_TRUE(b.ui.shown().empty());
}

TEST_F(RunFixture, RejectedSelectionEndsTheRun) {
  b.setting("Main", "sFilSpis", "SHOP = ");
  Hooks h;
  EXPECT_THROW(RunJob(b.ctx, 0, h.hooks()), xbase::XbaseError);
  EXPECT_TRUE(b.ui.shown().empty());
}

}  // namespace
}  // namespace kebank::report
