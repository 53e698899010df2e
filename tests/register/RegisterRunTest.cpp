// The run of one job and the per-employee report values, on a small
// installation with a fake payroll library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include "../bankfile/BankInstall.h"
#include "platform/report/ReportVariables.h"
#include "bankfile/BankFile.h"
#include "common/IniFile.h"
#include "platform/report/ReportEngine.h"
#include "bankfile/BankJournal.h"
#include "bankfile/EmployeePay.h"
#include "app/RegisterRun.h"
#include "report/RegisterReport.h"

namespace kebank::app {
namespace {

using reportengine::IncrementalReport;
using reportengine::LayoutStopped;
using reportengine::ReportVariables;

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
    b.set->firmaTable().open();
    b.payroll.inHand = {{1, 1234 * kRub + 5000}, {2, 700 * kRub}, {3, -150 * kRub}};
    b.payroll.writs = {{1, 200 * kRub}, {2, 50 * kRub}};
  }

  std::string textOf(const char* name) { return vars.get(name).textValue(); }

  // The values of employee n in the register, from a plan the check makes
  // over him alone.
  void employeeValues(uint32_t n) {
    b.spis().setFilter("RECNO() = " + std::to_string(n));
    const bankfile::RunPlan plan = b.plan(bankfile::kRegister);
    b.spis().setFilter("");
    ASSERT_NE(plan.find(static_cast<int32_t>(n)), nullptr);
    b.employee(n);
    report::EmployeeValues(b.ctx, bankfile::kRegister).set(vars, *plan.find(static_cast<int32_t>(n)));
  }
  // The run-level values over every employee.
  void runValues() { report::setRunValues(b.ctx, vars, b.plan(bankfile::kRegister)); }
  // The bank files made so far, as the journal lists them.
  size_t bankFiles() { return bankfile::ReadJournal(bankfile::JournalPath(*b.in.env)).size(); }
  // Forgets the bank files made, with their archive, journal and problem lists.
  void forgetBankFiles() {
    fs::remove_all(b.in.exe / "bank");
    std::vector<fs::path> made;
    for (const auto& e : fs::directory_iterator(b.in.exe))
      if (e.path().extension() == ".DBF" || e.path().extension() == ".txt") made.push_back(e.path());
    for (const fs::path& p : made) fs::remove(p);
  }
};

TEST_F(RunFixture, EmployeeValuesFollowTheLibraryAndTheStoredConditions) {
  b.setting("Main", "iLastMes", "3");
  b.setting("Vedom", "b1Half", "1");
  b.payroll.calls.clear();
  employeeValues(1);
  EXPECT_EQ(vars.get("InHand").rawNumber(), 1234 * kRub + 5000);
  EXPECT_TRUE(vars.get("bViewMan").asBool());
  EXPECT_FALSE(vars.get("NotViewMan").asBool());
  EXPECT_EQ(textOf("SCH_MAN"), "40817810000000000001");
  EXPECT_EQ(textOf("KART_MAN"), "4000000000000001");
  EXPECT_EQ(textOf("KodVidDoxIspList"), "1");
  EXPECT_EQ(vars.get("YdIspList").rawNumber(), 200 * kRub);
  EXPECT_EQ(textOf("SumPropis"), w("Одна тысяча двести тридцать четыре руб. 50 коп."));
  EXPECT_EQ(textOf("FamIO"), w("Иванов П. С."));
  // The bank file's order: the list, then the amount, then the writ
  // deductions for half-month 5 with the list of this employee.
  const std::vector<std::string> calls = {"SpisGoTo 1", "MakeList 3 3 1 0", "SumInHand ''",
                                          "SumYder " + w("АЛИМ") + " 5 5 1001"};
  EXPECT_EQ(b.payroll.calls, calls);
  EXPECT_EQ(b.ctx.currentListSum, 1001);
}

TEST_F(RunFixture, NegativeAmountPrintsAsZeroAndAnEmployeeWithoutAccountGetsTheMarker) {
  b.setting("Bank", "iIspList", "0");
  employeeValues(3);
  EXPECT_EQ(vars.get("InHand").rawNumber(), 0);
  EXPECT_TRUE(vars.get("NotViewMan").asBool());
  EXPECT_FALSE(vars.get("bViewMan").asBool());
  EXPECT_EQ(textOf("SumPropis"), w("Ноль руб. 00 коп."));
  EXPECT_EQ(textOf("SCH_MAN"), w("Не указан № для БИК"));
  EXPECT_EQ(textOf("KART_MAN"), "");
  EXPECT_EQ(textOf("KodVidDoxIspList"), "1");
  EXPECT_EQ(textOf("FamIO"), w("Сидоров И. ."));
}

TEST_F(RunFixture, TheRegisterAmountIsTheBankFilesAmount) {
  // Employee 2 joins on 10 May 2010; the payment month is April. The library
  // still has an amount for him, and the bank file pays it: so does the row.
  b.setting("Main", "iLastMes", "4");
  employeeValues(2);
  EXPECT_EQ(vars.get("InHand").rawNumber(), 700 * kRub);
  EXPECT_EQ(vars.get("YdIspList").rawNumber(), 50 * kRub);
  EXPECT_TRUE(vars.get("bViewMan").asBool());
  EXPECT_EQ(textOf("SCH_MAN"), "40817810000000000002");
  EXPECT_EQ(textOf("FamIO"), w("Петрова . И."));

  // "Только <kind>": the kind's amount, as the file asks for it.
  b.setting("Vedom", "iFilVidNY", "1");
  b.setting("Vedom", "sVidNY", w("АВАНС"));
  b.payroll.calls.clear();
  employeeValues(2);
  EXPECT_EQ(b.payroll.calls[2], "SumInHand '" + w("АВАНС") + "'");
  // "Несколько": all sums, as with the calculated amount.
  b.setting("Vedom", "iFilVidNY", "2");
  b.payroll.calls.clear();
  employeeValues(2);
  EXPECT_EQ(b.payroll.calls[2], "SumInHand ''");
}

TEST_F(RunFixture, EachAmountIsRoundedToKopecksOnceHalfAwayFromZero) {
  struct Case { payroll::Money library, printed; const char* words; };
  for (const Case& c : {Case{100 * kRub + 50, 100 * kRub + 100, "Сто руб. 01 коп."},
                        Case{100 * kRub + 49, 100 * kRub, "Сто руб. 00 коп."},
                        Case{12 * kRub + 3456, 12 * kRub + 3500, "Двенадцать руб. 35 коп."},
                        Case{99 * kRub + 9950, 100 * kRub, "Сто руб. 00 коп."},
                        Case{49, 0, "Ноль руб. 00 коп."},
                        Case{-50, 0, "Ноль руб. 00 коп."}}) {
    b.payroll.inHand[1] = c.library;
    b.payroll.writs[1] = c.library;
    employeeValues(1);
    EXPECT_EQ(vars.get("InHand").rawNumber(), c.printed) << c.library;
    EXPECT_EQ(vars.get("YdIspList").rawNumber(), c.printed) << c.library;
    EXPECT_EQ(textOf("SumPropis"), w(c.words)) << c.library;
    EXPECT_EQ(vars.get("NotViewMan").asBool(), c.printed == 0) << c.library;
  }
}

TEST_F(RunFixture, RunLevelVariables) {
  struct Case { const char* year; const char* lastMes; const char* dateFin; };
  for (const Case& c : {Case{"2012", "2", "29.02.2012"}, Case{"2010", "2", "28.02.2010"},
                        Case{"2000", "2", "29.02.2000"}, Case{"1900", "2", "28.02.1900"},
                        Case{"2010", "12", "31.12.2010"}}) {
    b.in.env->sOtchGod = c.year;
    b.setting("Main", "iLastMes", c.lastMes);
    runValues();
    EXPECT_EQ(textOf("DateStart"), std::string("01.01.") + c.year);
    EXPECT_EQ(textOf("DateFin"), c.dateFin);
  }
  // The register's heading names the month and year it pays for, and the
  // half when only the first half of the month is paid.
  EXPECT_EQ(textOf("Period"), w("за декабрь 2010 г."));
  b.setting("Main", "iLastMes", "3");
  b.setting("Vedom", "b1Half", "1");
  runValues();
  EXPECT_EQ(textOf("Period"), w("за 1-ю половину марта 2010 г."));
  b.setting("Vedom", "b1Half", "0");
  b.setting("BankZure", "sFilBank", "123456");
  b.setting("Firma", "sSurnameRuk", w("Орлов"));
  b.setting("Main", "iStartMes", "3");
  runValues();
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
  int dialogs = 0;
  bool confirm = true;
  RegisterRunServices hooks() {
    RegisterRunServices h;
    h.showConditions = [this](int) { ++dialogs; return confirm; };
    h.preview = [](IncrementalReport&) { FAIL() << "no preview in batch mode"; };
    return h;
  }
};

TEST_F(RunFixture, CancelledDialogEndsTheRunWithNothingWritten) {
  Hooks h;
  h.confirm = false;
  const RegisterRunResult r = RunRegister(b.ctx, 0, h.hooks());
  EXPECT_EQ(r.outcome, RegisterOutcome::Cancelled);
  EXPECT_FALSE(fs::exists(b.in.exe / "bank"));
  ASSERT_EQ(b.ui.shown().size(), 1u);
  EXPECT_EQ(b.ui.shown()[0].text,
            w("Реестр на перечисление не сформирован: условия не сохранены, файл для банка не создан."));
  EXPECT_EQ(bankFiles(), 0u);
}

// The user's answer to the check's findings. The fixture's employees carry
// them: keys that do not match the salary bank, and C3 has no account. The
// dialog stores its conditions; they reach the settings file only when the
// run goes on to make the bank file.
TEST_F(RunFixture, TheUsersChoiceAtTheCheckDecidesTheRun) {
  const struct {
    const char* name;
    check::ProblemChoice choice;
    RegisterOutcome outcome;
    int dialogs;
    size_t bankFiles;
    bool stored;
  } cases[] = {
      {"continue", check::ProblemChoice::Continue, RegisterOutcome::BankFileMade, 1, 1, true},
      {"exclude", check::ProblemChoice::ExcludeProblems, RegisterOutcome::BankFileMade, 1, 1, true},
      {"stop", check::ProblemChoice::Stop, RegisterOutcome::Stopped, 1, 0, false},
      {"back, then stop", check::ProblemChoice::BackToConditions, RegisterOutcome::Stopped, 2, 0, false},
  };
  b.setting("Bank", "sBikMan", "044525225");
  const std::string settingsPath = b.in.env->iniFirm.path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.setting("Main", "sNote", "before");
    const std::string settings = kebank::testing::readFile(settingsPath);
    Hooks h;
    RegisterRunServices hooks = h.hooks();
    hooks.showConditions = [&](int) {
      ++h.dialogs;
      b.in.env->iniFirm.writeString("Main", "sNote", "confirmed");
      return true;
    };
    std::vector<check::CheckReport> shown;
    hooks.showProblems = [&](const check::CheckReport& r) {
      shown.push_back(r);
      return shown.size() == 1 ? c.choice : check::ProblemChoice::Stop;
    };
    forgetBankFiles();
    const RegisterRunResult r = RunRegister(b.ctx, 0, hooks);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(h.dialogs, c.dialogs);
    EXPECT_EQ(bankFiles(), c.bankFiles);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().employees, 3);
    const size_t excludable = shown.front().excludableRecords().size();
    EXPECT_GT(excludable, 0u);
    if (c.stored) {
      EXPECT_EQ(b.in.env->iniFirm.readString("Main", "sNote", ""), "confirmed");
      // The register leaves out exactly the employees the check excluded.
      const bool excluded = c.choice == check::ProblemChoice::ExcludeProblems;
      EXPECT_EQ(vars.get("RecCount").rawNumber(), 3 - (excluded ? static_cast<int64_t>(excludable) : 0));
    } else {
      EXPECT_EQ(kebank::testing::readFile(settingsPath), settings);
      EXPECT_EQ(b.in.env->iniFirm.readString("Main", "sNote", ""), "before");
    }
    b.ui.clear();
  }
}

TEST_F(RunFixture, RunWritesTemplateOnceAppliesSelectionAndAsksForTheFile) {
  b.setting("Main", "sFilSpis", "RECNO() = 2");
  Hooks h;
  RegisterRunResult r = RunRegister(b.ctx, 0, h.hooks());
  EXPECT_EQ(r.outcome, RegisterOutcome::BankFileMade);
  EXPECT_EQ(bankFiles(), 1u);
  EXPECT_EQ(vars.get("RecCount").rawNumber(), 1);
  const fs::path tpl = b.in.exe / "bank" / "Reestr.frf";
  ASSERT_TRUE(fs::exists(tpl));
  ASSERT_TRUE(fs::exists(r.pdfPath));
  EXPECT_GE(r.pages, 1);
  ASSERT_EQ(b.ui.shown().size(), 1u);
  EXPECT_EQ(b.ui.shown()[0].text, w("Подготовить файл с данными?"));
  EXPECT_EQ(b.ui.shown()[0].question, ui::Question::PrepareBankFile);

  // A link planted under the template's name, even one leading nowhere, is
  // refused and nothing is written through it.
  fs::remove(tpl);
  fs::create_symlink(b.in.exe / "planted.txt", tpl);
  EXPECT_THROW(RunRegister(b.ctx, 0, h.hooks()), IoError);
  EXPECT_FALSE(fs::exists(fs::symlink_status(b.in.exe / "planted.txt")));
  EXPECT_EQ(bankFiles(), 1u);
  fs::remove(tpl);
  b.ui.clear();

  // An edited template file is left alone by the next run.
  kebank::testing::writeFile(tpl, "edited");
  b.ui.answer(ui::Question::PrepareBankFile, ui::idNo);
  r = RunRegister(b.ctx, 0, h.hooks());
  EXPECT_EQ(r.outcome, RegisterOutcome::NoFileWanted);
  EXPECT_EQ(bankFiles(), 1u);
  EXPECT_EQ(kebank::testing::readFile(tpl), "edited");
  // The old file on disk is not read: the report has the built-in form.
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {QString::fromStdString(r.pdfPath), QStringLiteral("-")});
  ASSERT_TRUE(pdftotext.waitForFinished(30000));
  const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
  EXPECT_TRUE(printed.contains(QString::fromUtf8("Лист 1 из 1"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QString::fromUtf8("Сотрудников: 1"))) << printed.toStdString();
}

TEST_F(RunFixture, ARegisterNumberOfTenThousandCharactersStillGivesTheRegister) {
  std::string number;
  for (int i = 0; i < 10000; ++i) number += static_cast<char>('0' + i % 10);
  b.setting("Bank", "sNomReestr", number);
  b.ui.answer(ui::Question::PrepareBankFile, ui::idNo);
  Hooks h;
  const RegisterRunResult r = RunRegister(b.ctx, 0, h.hooks());
  EXPECT_EQ(r.outcome, RegisterOutcome::NoFileWanted);
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QString::fromStdString(r.pdfPath), QStringLiteral("-")});
  ASSERT_TRUE(pdftotext.waitForFinished(30000));
  QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
  printed.remove(QRegularExpression(QStringLiteral("\\s")));
  // The number's beginning, cut with a visible mark; the rows and the total follow.
  EXPECT_TRUE(printed.contains(QString::fromStdString(number.substr(0, 200)))) << printed.left(300).toStdString();
  EXPECT_TRUE(printed.contains(QChar(0x2026)));
  EXPECT_TRUE(printed.contains(QString::fromUtf8("Сотрудников:2")));
}

// Cancel while the report is prepared: the run ends there, with no PDF (not
// even a part of one), no question about the bank file, and the settings as
// the dialog left them.
TEST_F(RunFixture, CancelWhilePreparingEndsTheRunWithNothingWritten) {
  b.setting("Main", "sFilSpis", "1=1");
  const fs::path ini = b.in.exe / "FIRMA" / "KELTA.INI";
  const std::string settings = kebank::testing::readFile(ini);
  b.ui.cancelProgressAt(2, w("Подготовка отчёта"));
  Hooks h;
  const RegisterRunResult r = RunRegister(b.ctx, 0, h.hooks());
  EXPECT_EQ(r.outcome, RegisterOutcome::Stopped);
  EXPECT_TRUE(r.pdfPath.empty());
  EXPECT_EQ(r.pages, 0);
  // The check before sending, then the report, which was cancelled.
  ASSERT_EQ(b.ui.progress().size(), 2u);
  EXPECT_EQ(b.ui.progress()[0].title, w("Проверка перед отправкой"));
  const auto& preparing = b.ui.progress()[1];
  EXPECT_TRUE(preparing.cancellable);
  EXPECT_TRUE(preparing.ended);
  EXPECT_LT(preparing.updates.size(), 3u) << "the rows after Cancel are not laid out";
  ASSERT_EQ(b.ui.shown().size(), 1u);
  EXPECT_EQ(b.ui.shown()[0].text,
            w("Реестр на перечисление не сформирован: условия не сохранены, файл для банка не создан."));
  EXPECT_EQ(bankFiles(), 0u);
  for (const auto& e : fs::directory_iterator(b.in.exe))
    EXPECT_NE(e.path().extension(), ".pdf") << e.path();
  EXPECT_EQ(kebank::testing::readFile(ini), settings);
}

// Cancel while the check before sending runs: on screen the conditions open
// again, as after "Вернуться к условиям"; in batch mode (Ctrl+C) the run
// stops. Either way nothing is written: no report, no template, no bank
// file, and the settings file as it was before the dialog.
TEST_F(RunFixture, CancelDuringTheCheckGoesBackToTheConditionsWithNothingWritten) {
  const fs::path ini = b.in.exe / "FIRMA" / "KELTA.INI";
  b.setting("Main", "sNote", "before");
  const std::string settings = kebank::testing::readFile(ini);
  for (const bool onScreen : {true, false}) {
    SCOPED_TRACE(onScreen ? "on screen" : "batch");
    b.ui.clear();
    b.ui.setOnScreen(onScreen);
    b.ui.cancelProgressAt(1, w("Проверка перед отправкой"));
    Hooks h;
    RegisterRunServices hooks = h.hooks();
    // The clerk confirms the conditions, cancels the check, and closes the
    // conditions when they open again.
    hooks.showConditions = [&](int) {
      ++h.dialogs;
      b.in.env->iniFirm.writeString("Main", "sNote", "confirmed");
      return h.dialogs == 1;
    };
    int problemWindows = 0, previews = 0;
    hooks.showProblems = [&](const check::CheckReport&) {
      ++problemWindows;
      return check::ProblemChoice::Continue;
    };
    hooks.preview = [&](IncrementalReport&) { ++previews; };
    const RegisterRunResult r = RunRegister(b.ctx, 0, hooks);
    EXPECT_EQ(r.outcome, onScreen ? RegisterOutcome::Cancelled : RegisterOutcome::Stopped);
    EXPECT_EQ(h.dialogs, onScreen ? 2 : 1);
    ASSERT_EQ(b.ui.progress().size(), 1u) << "the report is not prepared";
    const auto& check = b.ui.progress()[0];
    EXPECT_EQ(check.title, w("Проверка перед отправкой"));
    EXPECT_TRUE(check.cancellable);
    EXPECT_TRUE(check.ended);
    // The walk was named before it began, and stopped at its first update.
    ASSERT_FALSE(check.stages.empty());
    EXPECT_EQ(check.stages.back(), w("Расчёт сумм и проверка сотрудников"));
    EXPECT_EQ(check.updates, std::vector<int64_t>{1});
    // The fixture's employees have findings: a finished check would show them.
    EXPECT_EQ(problemWindows, 0);
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(bankFiles(), 0u);
    // The one line of a run that ends without a file, and nothing else.
    ASSERT_EQ(b.ui.shown().size(), 1u);
    EXPECT_EQ(b.ui.shown()[0].text,
              w("Реестр на перечисление не сформирован: условия не сохранены, файл для банка не создан."));
    EXPECT_TRUE(r.pdfPath.empty());
    EXPECT_FALSE(fs::exists(b.in.exe / "bank"));
    for (const auto& e : fs::directory_iterator(b.in.exe))
      EXPECT_NE(e.path().extension(), ".pdf") << e.path();
    EXPECT_EQ(kebank::testing::readFile(ini), settings);
    EXPECT_EQ(b.in.env->iniFirm.readString("Main", "sNote", ""), "before");
  }
}

TEST_F(RunFixture, AFileNamedBankStopsTheRunBeforeTheReport) {
  kebank::testing::writeFile(b.in.exe / "bank", "not a directory");
  Hooks h;
  EXPECT_ANY_THROW(RunRegister(b.ctx, 1, h.hooks()));
  EXPECT_TRUE(b.ui.shown().empty());
}

TEST_F(RunFixture, BatchReportReplacesOnlyANewFileOrAnEarlierPdf) {
  // Where --pdf (or the default ved.pdf) may point: the installation's own
  // files, anything not a PDF, a planted link and a FIFO are refused before a
  // byte is written; a new file and an earlier report are written.
  enum Kind { kExisting, kLinkToTable, kFifo, kNew, kEarlierPdf };
  struct Target { const char* what; fs::path path; Kind kind; };
  const fs::path table = b.in.yearDir() / "SPIS.DBF";
  const fs::path exe = b.in.exe;
  kebank::testing::writeFile(exe / "libKe_dll.so", "\x7F" "ELF library");
  kebank::testing::writeFile(exe / "KELTA.INI", "[Main]\r\nOtchGod=12\r\n");
  kebank::testing::writeFile(exe / "man.txt", "\"A1\",\"1234.50\"\r\n");
  kebank::testing::writeFile(exe / "notes.txt", "plain text");
  const Target targets[] = {
      {"table", table, kExisting},
      {"index", b.in.yearDir() / "ext_spis.ntx", kExisting},
      {"settings", exe / "KELTA.INI", kExisting},
      {"library", exe / "libKe_dll.so", kExisting},
      {"work file", exe / "man.txt", kExisting},
      {"not a pdf", exe / "notes.txt", kExisting},
      {"planted link", exe / "ved.pdf", kLinkToTable},
      {"fifo", exe / "fifo.pdf", kFifo},
      {"new file", exe / "new.pdf", kNew},
      {"earlier pdf", exe / "old.pdf", kEarlierPdf},
  };
  for (const Target& t : targets) {
    SCOPED_TRACE(t.what);
    if (t.kind == kLinkToTable) fs::create_symlink(table, t.path);
    if (t.kind == kFifo) {
      ASSERT_EQ(::mkfifo(t.path.c_str(), 0644), 0);
    }
    if (t.kind == kEarlierPdf) kebank::testing::writeFile(t.path, "%PDF-1.4 earlier");
    const std::string tableBefore = kebank::testing::readFile(table);
    const std::string before = t.kind == kExisting ? kebank::testing::readFile(t.path) : std::string();
    Hooks h;
    RegisterRunServices hooks = h.hooks();
    if (t.kind != kLinkToTable) hooks.pdfPath = t.path.string();  // else the default ved.pdf
    b.ui.answer(ui::Question::PrepareBankFile, ui::idNo);
    if (t.kind == kNew || t.kind == kEarlierPdf) {
      const RegisterRunResult r = RunRegister(b.ctx, 0, hooks);
      EXPECT_EQ(kebank::testing::readFile(t.path).substr(0, 5), "%PDF-");
      EXPECT_GE(r.pages, 1);
      continue;
    }
    try {
      RunRegister(b.ctx, 0, hooks);
      ADD_FAILURE() << "the report went over " << t.path;
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(t.path.filename().string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(kebank::testing::readFile(table), tableBefore);
    if (t.kind == kExisting) {
      EXPECT_EQ(kebank::testing::readFile(t.path), before);
    }
    if (t.kind == kLinkToTable) {
      EXPECT_TRUE(fs::is_symlink(t.path));
    }
  }
}

// A register in which every selected employee is paid 0 is asked about once,
// after the conditions and before anything is printed, over the run's own
// selection; one employee paid anything means no question, and the check
// stops at him.
TEST_F(RunFixture, RegisterOfZerosIsAskedBeforeTheReportOverTheRunsSelection) {
  const std::string zeros3 = w("У всех выбранных сотрудников (3) сумма к выплате равна 0. Продолжить?");
  const std::string zeros1 = w("У всех выбранных сотрудников (1) сумма к выплате равна 0. Продолжить?");
  const std::string fileQuestion = w("Подготовить файл с данными?");
  const std::string notFormed = w("Реестр на перечисление не сформирован: условия не сохранены, файл для банка не создан.");
  struct Case {
    const char* what;
    int job;
    std::map<int32_t, payroll::Money> inHand;  // empty: the fixture's (1 and 2 paid, 3 below zero)
    const char* selection;
    int answer;
    RegisterOutcome outcome;
    std::vector<std::string> shown;
  };
  const std::map<int32_t, payroll::Money> nobodyPaid = {{3, -150 * kRub}};
  const std::map<int32_t, payroll::Money> lastPaid = {{3, 1}};  // one ten-thousandth rounds to 0
  const std::map<int32_t, payroll::Money> lastPaidKopeck = {{3, 100}};
  const Case cases[] = {
      {"nobody paid, No", 0, nobodyPaid, "1=1", ui::idNo, RegisterOutcome::Stopped, {zeros3, notFormed}},
      // The bank file then has nothing to pay and is not made.
      {"nobody paid, Yes", 0, nobodyPaid, "1=1", ui::idYes, RegisterOutcome::BankFileNotMade, {zeros3, fileQuestion}},
      {"under a kopeck is 0", 0, lastPaid, "1=1", ui::idNo, RegisterOutcome::Stopped, {zeros3, notFormed}},
      {"only the last paid", 0, lastPaidKopeck, "1=1", ui::idNo, RegisterOutcome::BankFileMade, {fileQuestion}},
      {"first paid", 0, {}, "1=1", ui::idNo, RegisterOutcome::BankFileMade, {fileQuestion}},
      {"selection of the unpaid one", 0, {}, "RECNO() = 3", ui::idNo, RegisterOutcome::Stopped, {zeros1, notFormed}},
      {"account opening has no amounts", 1, nobodyPaid, "1=1", ui::idNo, RegisterOutcome::BankFileMade, {fileQuestion}},
  };
  const fs::path ini = b.in.exe / "FIRMA" / "KELTA.INI";
  const fs::path pdf = b.in.exe / "ved.pdf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(pdf);
    b.setting("Main", "sFilSpis", c.selection);
    if (!c.inHand.empty()) b.payroll.inHand = c.inHand;
    b.ui.clear();
    b.ui.answer(ui::Question::ZeroAmounts, c.answer);
    b.payroll.calls.clear();
    forgetBankFiles();
    const std::string settings = kebank::testing::readFile(ini);
    Hooks h;
    const RegisterRunResult r = RunRegister(b.ctx, c.job, h.hooks());
    EXPECT_EQ(r.outcome, c.outcome);
    std::vector<std::string> shown;
    for (const auto& box : b.ui.shown()) shown.push_back(box.text);
    std::vector<std::string> want = c.shown;
    if (c.outcome == RegisterOutcome::BankFileNotMade) {
      EXPECT_EQ(r.file.reason, w("Ни у одного из выбранных сотрудников нет суммы к выплате."));
      want.push_back(r.file.reason + "\n" + w("НЕ создан файл ") + r.file.targetPath);
      want.push_back(w("Файл для банка не создан, условия не сохранены."));
    }
    EXPECT_EQ(shown, want);
    if (!shown.empty() && shown[0] != fileQuestion) {
      EXPECT_EQ(b.ui.shown()[0].type, ui::MsgType::Warning);
      EXPECT_EQ(b.ui.shown()[0].question, ui::Question::ZeroAmounts);
    }
    const bool printed = c.outcome != RegisterOutcome::Stopped;
    EXPECT_EQ(fs::exists(pdf), printed);
    EXPECT_EQ(bankFiles(), c.outcome == RegisterOutcome::BankFileMade ? 1u : 0u);
    if (!printed) {
      EXPECT_EQ(r.pages, 0);
      EXPECT_EQ(kebank::testing::readFile(ini), settings);
      for (const auto& p : b.ui.progress()) EXPECT_NE(p.title, w("Подготовка отчёта")) << "the report was started";
    }
    if (c.inHand.empty() && c.job == 0 && printed) {
      // Each amount is asked for once: the check before sending computes
      // the three, and the report and the file read them from its plan.
      const auto amounts = std::count_if(b.payroll.calls.begin(), b.payroll.calls.end(),
                                         [](const std::string& call) { return call.rfind("SumInHand", 0) == 0; });
      EXPECT_EQ(amounts, 3);
    }
    b.payroll.inHand = {{1, 1234 * kRub + 5000}, {2, 700 * kRub}, {3, -150 * kRub}};
  }
}

// An organisation code that cannot be right (it names the bank file and
// fills COMPANY in every record) ends the run with a message naming the key,
// before the check, the report or any file.
TEST_F(RunFixture, OrganisationCodeThatCannotBeRightEndsTheRunBeforeAnythingIsWritten) {
  const fs::path ini = b.in.exe / "FIRMA" / "KELTA.INI";
  for (const std::string& code : {std::string(""), std::string("\"   \""), std::string("12\t34"),
                                 std::string("77\x01" "1")}) {
    SCOPED_TRACE(code);
    b.setting("BankZure", "sKodFirm", code);
    const std::string settings = kebank::testing::readFile(ini);
    b.ui.clear();
    Hooks h;
    try {
      RunRegister(b.ctx, 0, h.hooks());
      ADD_FAILURE() << "the run went on";
    } catch (const KeBankError& e) {
      EXPECT_NE(std::string(e.what()).find("sKodFirm"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("KELTA.INI"), std::string::npos) << e.what();
    }
    EXPECT_EQ(bankFiles(), 0u);
    EXPECT_FALSE(fs::exists(b.in.exe / "bank"));
    EXPECT_FALSE(fs::exists(b.in.exe / "ved.pdf"));
    EXPECT_EQ(kebank::testing::readFile(ini), settings);
  }
  b.setting("BankZure", "sKodFirm", "0042");
  Hooks h;
  EXPECT_EQ(RunRegister(b.ctx, 0, h.hooks()).outcome, RegisterOutcome::BankFileMade);
}

// The account rule that pays at a chosen bank, with no bank chosen, finds
// nobody's account: the register and the reissue list ask before the report
// (No stops the run with nothing printed); a chosen bank, the salary account
// rule and the opening list (which has no accounts) ask nothing.
TEST_F(RunFixture, AccountRuleWithNoBankChosenIsAskedBeforeTheReport) {
  struct Case {
    const char* what;
    int job;
    const char* filBik;
    std::string bikMan;
    bool asked;
  };
  const Case cases[] = {
      {"blank", 0, "1", "", true},
      {"the dialog's text", 0, "1", w("Банк не выбран"), true},
      {"nine zeros", 2, "1", "000000000", true},
      {"a bank chosen", 0, "1", "044525225", false},
      {"salary account rule", 0, "0", "", false},
      {"opening list", 1, "1", "", false},
  };
  const fs::path pdf = b.in.exe / "ved.pdf";
  for (const Case& c : cases) {
    for (const int answer : {ui::idNo, ui::idYes}) {
      SCOPED_TRACE(std::string(c.what) + (answer == ui::idYes ? ", Yes" : ", No"));
      fs::remove(pdf);
      b.setting("Bank", "iFilBik", c.filBik);
      b.setting("Bank", "sBikMan", c.bikMan);
      b.ui.clear();
      forgetBankFiles();
      b.ui.answer(ui::Question::NoBankChosen, answer);
      Hooks h;
      const RegisterRunResult r = RunRegister(b.ctx, c.job, h.hooks());
      const auto asked = std::find_if(b.ui.shown().begin(), b.ui.shown().end(), [](const auto& box) {
        return box.question == ui::Question::NoBankChosen;
      });
      EXPECT_EQ(asked != b.ui.shown().end(), c.asked);
      if (asked != b.ui.shown().end()) {
        EXPECT_NE(asked->text.find("sBikMan"), std::string::npos);
        EXPECT_NE(asked->text.find(w("Не указан № для БИК")), std::string::npos);
        EXPECT_EQ(asked->buttons, ui::mbYes | ui::mbNo);
      }
      const bool stopped = c.asked && answer == ui::idNo;
      EXPECT_EQ(r.outcome, stopped ? RegisterOutcome::Stopped : RegisterOutcome::BankFileMade);
      EXPECT_EQ(fs::exists(pdf), !stopped);
      EXPECT_EQ(bankFiles(), stopped ? 0u : 1u);
    }
  }
}

TEST_F(RunFixture, RejectedSelectionEndsTheRun) {
  b.setting("Main", "sFilSpis", "SHOP = ");
  Hooks h;
  EXPECT_THROW(RunRegister(b.ctx, 0, h.hooks()), xbase::XbaseError);
  EXPECT_TRUE(b.ui.shown().empty());
}

// Without a stored month of the run, every part of it takes the month the
// conditions dialog proposes (the payroll's month of calculation): the
// amounts and the sums withheld of the register and the file, the period the
// register prints and the journal's month. A month that cannot be one stops
// the run before anything is printed, naming the key it came from.
TEST_F(RunFixture, WithoutAStoredMonthEveryPartOfTheRunTakesTheMonthTheDialogProposes) {
  Hooks h;
  RegisterRunServices hooks = h.hooks();
  const fs::path pdf = b.in.exe / "ved.pdf";

  b.setting("Main", "iRaschMes2010", "0");
  try {
    RunRegister(b.ctx, 0, hooks);
    ADD_FAILURE() << "the run went on without a month";
  } catch (const KeBankError& e) {
    EXPECT_NE(std::string(e.what()).find("iRaschMes2010"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(pdf));

  b.setting("Main", "iRaschMes2010", "3");
  b.payroll.calls.clear();
  const RegisterRunResult r = RunRegister(b.ctx, 0, hooks);
  ASSERT_EQ(r.outcome, RegisterOutcome::BankFileMade) << text::cp1251ToUtf8(r.file.reason);
  int lists = 0, writs = 0;
  for (const std::string& call : b.payroll.calls) {
    if (call.rfind("MakeList ", 0) == 0) {
      ++lists;
      EXPECT_EQ(call, "MakeList 3 3 0 0");
    }
    if (call.rfind("SumYder ", 0) == 0) {
      ++writs;
      // The whole of March is half-month 6.
      EXPECT_NE(call.find(" 6 6 "), std::string::npos) << call;
    }
  }
  EXPECT_GT(lists, 0);
  EXPECT_GT(writs, 0);
  EXPECT_EQ(textOf("DateFin"), "31.03.2010");
  const std::vector<bankfile::JournalEntry> journal = bankfile::ReadJournal(bankfile::JournalPath(*b.in.env));
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].month, 3);

  fs::remove(pdf);
  b.setting("Main", "iLastMes", "13");
  try {
    RunRegister(b.ctx, 0, hooks);
    ADD_FAILURE() << "the run went on with month 13";
  } catch (const KeBankError& e) {
    EXPECT_NE(std::string(e.what()).find("iLastMes"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(pdf));
}

// A settings file that cannot take the conditions is found before the
// report, though they are written only with the bank file: batch mode ends
// there with the message naming it, and nothing is printed.
TEST_F(RunFixture, ReadOnlySettingsStopTheRunBeforeTheReport) {
  const fs::path ini = b.in.exe / "FIRMA" / "KELTA.INI";
  b.setting("Bank", "sNomReestr", "76");
  ::chmod(ini.c_str(), 0444);
  Hooks h;
  RegisterRunServices hooks = h.hooks();
  hooks.showConditions = [this](int) {
    b.in.env->iniFirm.writeString("Bank", "sNomReestr", "77");
    return true;
  };
  try {
    RunRegister(b.ctx, 0, hooks);
    ADD_FAILURE() << "the run went on";
  } catch (const SettingsReadOnlyError& e) {
    EXPECT_NE(std::string(e.what()).find("KELTA.INI"), std::string::npos) << e.what();
  }
  ::chmod(ini.c_str(), 0644);
  EXPECT_FALSE(fs::exists(b.in.exe / "ved.pdf"));
  EXPECT_EQ(bankFiles(), 0u);
  EXPECT_EQ(IniFile(ini.string()).readString("Bank", "sNomReestr", ""), "76");
}

// Every way a run can end before its bank file is made leaves the settings
// file as it was, though the dialog had confirmed new conditions, and ends
// with one line that says what was not made and that the conditions were not
// stored. Only past its last question does the run store them; a file that
// then fails is told with the conditions kept.
TEST_F(RunFixture, EveryExitBeforeTheBankFileKeepsTheSettingsAndSaysSoInOneLine) {
  class ScreenUi : public ui::ScriptedUi {
   public:
    bool isBatch() const override { return false; }
  };
  const std::string notFormed = w("Реестр на перечисление не сформирован: условия не сохранены, файл для банка не создан.");
  const std::string noFile = w("Файл для банка не создан, условия не сохранены.");
  const std::string keptNoFile = w("Файл для банка не создан; условия формирования сохранены.");
  struct Exit {
    const char* what;
    std::function<void(RegisterRunServices&, ui::ScriptedUi&)> script;
    std::string told;  // empty: the file is made
    bool stored;
    bool onScreen = false;
  };
  const auto problems = [](std::vector<check::ProblemChoice> choices) {
    return [choices, n = size_t(0)](const check::CheckReport&) mutable {
      return choices[std::min(n++, choices.size() - 1)];
    };
  };
  const auto fileFailingAt = [](const char* step) {
    return [step](std::string_view at) { return at == step; };
  };
  const Exit exits[] = {
      {"Cancel in the dialog", [](RegisterRunServices& h, ui::ScriptedUi&) {
         h.showConditions = [sd = h.showConditions](int job) { sd(job); return false; };
       }, notFormed, false},
      {"back to the conditions, then Cancel", [&](RegisterRunServices& h, ui::ScriptedUi&) {
         h.showProblems = problems({check::ProblemChoice::BackToConditions});
         h.showConditions = [sd = h.showConditions, n = 0](int job) mutable { sd(job); return ++n == 1; };
       }, notFormed, false},
      {"stop at the check", [&](RegisterRunServices& h, ui::ScriptedUi&) {
         h.showProblems = problems({check::ProblemChoice::Stop});
       }, notFormed, false},
      {"No to the account rule with no bank chosen", [&](RegisterRunServices&, ui::ScriptedUi& u) {
         b.setting("Bank", "iFilBik", "1");
         b.setting("Bank", "sBikMan", "");
         u.answer(ui::Question::NoBankChosen, ui::idNo);
       }, notFormed, false},
      {"No to a register of zeros", [&](RegisterRunServices&, ui::ScriptedUi& u) {
         b.payroll.inHand = {{3, -150 * kRub}};
         u.answer(ui::Question::ZeroAmounts, ui::idNo);
       }, notFormed, false},
      {"Cancel while the report is laid out", [](RegisterRunServices&, ui::ScriptedUi& u) { u.cancelProgressAt(1); },
       notFormed, false},
      {"the viewer's Cancel", [](RegisterRunServices& h, ui::ScriptedUi&) {
         // The viewer gets the whole report: its layout runs under a
         // progress whose Cancel stops it.
         h.preview = [](IncrementalReport&) { throw LayoutStopped{}; };
       }, notFormed, false, true},
      {"No to preparing the bank file", [](RegisterRunServices&, ui::ScriptedUi& u) {
         u.answer(ui::Question::PrepareBankFile, ui::idNo);
       }, noFile, false},
      {"No to paying again", [&](RegisterRunServices&, ui::ScriptedUi& u) {
         // A register of the same employees, month and half was made before.
         b.makeBankFile(0);
         u.clear();
         u.answer(ui::Question::RepeatPayment, ui::idNo);
       }, noFile, false},
      {"a file that fails before the last question", [&](RegisterRunServices& h, ui::ScriptedUi&) {
         h.bankFile.failAt = fileFailingAt("create");
       }, noFile, false},
      {"a file that fails past the last question", [&](RegisterRunServices& h, ui::ScriptedUi&) {
         h.bankFile.failAt = fileFailingAt("journal");
       }, keptNoFile, true},
      {"the file made", [](RegisterRunServices&, ui::ScriptedUi&) {}, "", true},
  };
  const fs::path ini = b.in.exe / "FIRMA" / "KELTA.INI";
  b.setting("Main", "iLastMes", "3");
  for (const Exit& e : exits) {
    SCOPED_TRACE(e.what);
    forgetBankFiles();
    b.setting("Bank", "sNomReestr", "76");
    b.setting("Bank", "iFilBik", "0");
    b.setting("Bank", "sBikMan", "044525225");
    b.payroll.inHand = {{1, 1234 * kRub + 5000}, {2, 700 * kRub}, {3, -150 * kRub}};
    // Each exit gets its own answers.
    ui::ScriptedUi batch;
    ScreenUi screen;
    ui::ScriptedUi& u = e.onScreen ? static_cast<ui::ScriptedUi&>(screen) : batch;
    b.ctx.ui = &u;
    Hooks h;
    RegisterRunServices hooks = h.hooks();
    // The dialog confirms the next register number.
    hooks.showConditions = [this](int) {
      b.in.env->iniFirm.writeString("Bank", "sNomReestr", "77");
      return true;
    };
    e.script(hooks, u);
    const std::string settings = kebank::testing::readFile(ini);
    RunRegister(b.ctx, 0, hooks);
    b.ctx.ui = &b.ui;
    EXPECT_EQ(b.in.env->iniFirm.readString("Bank", "sNomReestr", ""), e.stored ? "77" : "76");
    if (e.stored) EXPECT_EQ(IniFile(ini.string()).readString("Bank", "sNomReestr", ""), "77");
    else EXPECT_EQ(kebank::testing::readFile(ini), settings);
    const auto told = std::count_if(u.shown().begin(), u.shown().end(),
                                    [&](const auto& box) { return box.text == e.told; });
    if (e.told.empty()) {
      for (const auto& box : u.shown()) {
        EXPECT_NE(box.text, notFormed);
        EXPECT_NE(box.text, noFile);
        EXPECT_NE(box.text, keptNoFile);
      }
      continue;
    }
    EXPECT_EQ(told, 1);
    ASSERT_FALSE(u.shown().empty());
    EXPECT_EQ(u.shown().back().text, e.told) << "the line ends the run";
    EXPECT_EQ(u.shown().back().type, ui::MsgType::Information);
  }
}

}  // namespace
}  // namespace kebank::app
