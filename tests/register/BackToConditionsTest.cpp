// Going back from the check before sending to the conditions, and OK again,
// as the accountant does it: the real conditions dialog (offscreen) over the
// payroll tables, driven while the register run waits for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "common/ModuleContext.h"
#include "dialog/ConditionsWindow.h"
#include "dialog/LookupCombo.h"
#include "dialog/LookupModel.h"
#include "dialog/ShowConditions.h"
#include "platform/report/ReportVariables.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScriptedUi.h"
#include "app/RegisterRun.h"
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

using namespace kebank::testing;
using dialog::ConditionsWindow;
using text::w;

QApplication& qtApp() {
  static int argc = 1;
  static char arg0[] = "register-screen-test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

class ScreenUi : public ui::ScriptedUi {
 public:
  bool isBatch() const override { return false; }
};

// Four employees in two departments; SPIS.DBF carries the mark field that
// "Только отмеченных" selects on. Nobody has a card account, so the check
// before sending always has something to show.
struct Firm {
  Installation in;
  FakePayroll payroll;
  ScreenUi ui;
  ReportVariables vars;
  std::unique_ptr<tables::PayrollTables> set;
  ModuleContext ctx;

  Firm() {
    std::vector<xbase::FieldDef> spis = spisFields();
    spis.push_back({"INSERT", 'N', 1, 0});
    writeTable(in.yearDir() / "SPIS.DBF", spis,
               {{{"UNIC", "A1"}, {"SURNAME", w("Иванов")}, {"NAME", w("Пётр")}, {"TAB_N", "101"}, {"SHOP", "10"},
                 {"INSERT", "1"}},
                {{"UNIC", "B2"}, {"SURNAME", w("Петрова")}, {"NAME", w("Анна")}, {"TAB_N", "102"}, {"SHOP", "2"},
                 {"INSERT", "0"}},
                {{"UNIC", "C3"}, {"SURNAME", w("Сидоров")}, {"NAME", w("Иван")}, {"TAB_N", "103"}, {"SHOP", "10"},
                 {"INSERT", "1"}},
                {{"UNIC", "D4"}, {"SURNAME", w("Кузнецова")}, {"NAME", w("Ольга")}, {"TAB_N", "104"}, {"SHOP", "2"},
                 {"INSERT", "0"}}});
    writeTable(in.yearDir() / "EXT_SPIS.DBF", extSpisFields(), {});
    writeTable(in.firmDir("ank") / "ANK.DBF", ankFields(), {});
    for (const auto& [dbf, ntx] : {std::pair{in.yearDir() / "EXT_SPIS.DBF", in.yearDir() / "ext_spis.ntx"},
                                   std::pair{in.firmDir("ank") / "ANK.DBF", in.firmDir("ank") / "ank.ntx"}})
      xbase::Cursor::open(dbf.string())->createIndex(ntx.string(), "UNIC");
    writeTable(in.firmDir("work") / "FIRMA.DBF",
               {{"NAME", 'C', 240, 0}, {"SURNAME", 'C', 20, 0}, {"NAME2", 'C', 13, 0}, {"PATRON", 'C', 15, 0}},
               {{{"NAME", w("ООО Ромашка")}}});
    for (const char* name : {"SHOP.DBF", "SHOP.NTX", "SPR_YDER.DBF"}) in.copyFixture(name, in.firmDir("work"));
    for (const char* name : {"BIK.DBF", "BIK.NTX"}) in.copyFixture(name, in.exe / "kladr");
    in.env->iniFirm.writeString("Main", "iRaschMes2010", "3");
    in.env->iniFirm.writeString("Main", "iFilSpis", "3");

    set = tables::PayrollTables::create(*in.env);
    for (auto id : {tables::TableId::Spis, tables::TableId::ExtSpis, tables::TableId::Firma, tables::TableId::Shop,
                    tables::TableId::SprYder, tables::TableId::Ank})
      set->table(id).open();
    set->spisTable().cursor().goTo(1);  // the caller's employee
    payroll.inHand = {{1, 1000'0000}, {2, 2000'0000}, {3, 3000'0000}, {4, 4000'0000}};
    ctx.env = in.env.get();
    ctx.payroll = &payroll;
    ctx.ui = &ui;
    ctx.payrollTables = set.get();
    ctx.vars = &vars;
    ui.answer(ui::Question::PrepareBankFile, ui::idNo);
  }
};

// What the dialog shows, field by field.
struct Shown {
  int selection = -1;
  QString shop, employee, month, half, register_, paymentOrder, orgCode;
  int listedEmployees = 0;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << "selection " << s.selection << ", department '" << s.shop.toStdString() << "', employee '"
            << s.employee.toStdString() << "', month '" << s.month.toStdString() << "', half '"
            << s.half.toStdString() << "', register '" << s.register_.toStdString() << "', order '"
            << s.paymentOrder.toStdString() << "', code '" << s.orgCode.toStdString() << "', listed "
            << s.listedEmployees;
}

Shown shownBy(ConditionsWindow& f) {
  Shown s;
  s.selection = f.filSpisButtons->checkedId();
  s.shop = f.DBLooComShop->displayText();
  s.employee = f.DBLookComboSpis->displayText();
  s.month = f.ComboBoxMes->currentText();
  s.half = f.ComboBoxHalf->currentText();
  s.register_ = f.EditNomReestr->text();
  s.paymentOrder = f.EditNomPP->text();
  s.orgCode = f.EditKodFirm->text();
  dialog::LookupModel& list = f.DBLookComboSpis->model();
  list.setFilterText(QString());
  while (list.canFetchMore({})) list.fetchMore({});
  s.listedEmployees = list.rowCount();
  return s;
}

void pick(dialog::LookupCombo* box, const QString& typed) {
  box->showPopup();
  box->popup()->filter()->insert(typed);
  box->applyFilter(box->popup()->filter()->text());
  QTest::keyClick(box->popup()->filter(), Qt::Key_Return);
}

// Calls act with each conditions dialog as it opens, while the run waits.
class DialogDriver {
 public:
  explicit DialogDriver(std::function<void(ConditionsWindow&, int shown)> act) : act_(std::move(act)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* form = qobject_cast<ConditionsWindow*>(QApplication::activeModalWidget());
      if (!form || !form->isVisible() || form->property("driven").toBool()) return;
      form->setProperty("driven", true);
      act_(*form, ++shown_);
    });
    timer_.start();
  }
  int shown() const { return shown_; }

 private:
  std::function<void(ConditionsWindow&, int)> act_;
  QTimer timer_;
  int shown_ = 0;
};

// Back from the check, then OK: every selection kind goes on with exactly
// what the accountant chose, and the dialog opened again shows it as left.
TEST(BackToConditions, ThenOkRunsTheSelectionAsItWasLeft) {
  qtApp();
  struct Case {
    int item;
    const char* picked;      // typed into the lookup of the item
    const char* expression;  // the selection stored for the run
    int employees;           // checked, both times
  };
  const Case cases[] = {{0, nullptr, "INSERT = 1", 2},
                        {1, "10", "SHOP = \"10      \"", 2},
                        {2, "Петрова", "RECNO() = 2", 1},
                        {3, nullptr, "1=1", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    Firm firm;
    Shown left, reopened;
    DialogDriver driver([&](ConditionsWindow& f, int shown) {
      if (shown == 1) {
        f.filSpisButtons->button(c.item)->click();
        if (c.item == 1) pick(f.DBLooComShop, QString::fromUtf8(c.picked));
        if (c.item == 2) pick(f.DBLookComboSpis, QString::fromUtf8(c.picked));
        f.ComboBoxMes->setCurrentIndex(4);
        f.ComboBoxHalf->setCurrentIndex(0);
        f.EditNomReestr->setText(QStringLiteral("R-5"));
        f.EditNomPP->setText(QStringLiteral("77"));
        f.EditKodFirm->setText(QStringLiteral("4321"));
        left = shownBy(f);
      } else {
        reopened = shownBy(f);
      }
      f.BitBtnOK->click();
    });
    std::vector<int64_t> checked;
    RegisterRunServices hooks;
    std::optional<dialog::ConditionFields> kept;
    hooks.showConditions = [&](int job) { return dialog::ShowConditions(firm.ctx, job, &kept); };
    hooks.showProblems = [&](const check::CheckReport& r) {
      checked.push_back(r.employees);
      return checked.size() == 1 ? check::ProblemChoice::BackToConditions : check::ProblemChoice::Continue;
    };
    // The conditions the run holds while its report is shown: they reach
    // the settings file only if a bank file is made, which is declined here.
    std::string heldSelection, heldMonth, heldRegister;
    hooks.preview = [&](IncrementalReport&) {
      heldSelection = firm.in.env->iniFirm.readString("Main", "sFilSpis", "");
      heldMonth = firm.in.env->iniFirm.readString("Main", "iLastMes", "");
      heldRegister = firm.in.env->iniFirm.readString("Bank", "sNomReestr", "");
    };
    const RegisterRunResult r = RunRegister(firm.ctx, 0, hooks);

    EXPECT_EQ(driver.shown(), 2);
    EXPECT_EQ(reopened, left);
    EXPECT_EQ(left.listedEmployees, 4);
    EXPECT_EQ(checked, (std::vector<int64_t>{c.employees, c.employees}));
    EXPECT_EQ(r.outcome, RegisterOutcome::NoFileWanted);
    EXPECT_EQ(heldSelection, c.expression);
    EXPECT_EQ(heldMonth, "5");
    EXPECT_EQ(heldRegister, "R-5");
    EXPECT_NE(firm.in.env->iniFirm.readString("Bank", "sNomReestr", ""), "R-5") << "no file, nothing stored";
    EXPECT_EQ(firm.vars.get("RecCount").rawNumber(), c.employees);
  }
}

// Nobody to take for "Только одного" (the employee table stands past its
// end): OK is refused with a word and the employee lookup open to choose in;
// once an employee is picked, OK goes on with that employee.
TEST(BackToConditions, OneEmployeeWithNobodyChosenIsRefused) {
  qtApp();
  Firm firm;
  firm.in.env->iniFirm.writeString("Main", "iFilSpis", "2");
  firm.set->spisTable().cursor().goTo(0);
  bool stayedOpen = false, lookupOpen = false, focused = false;
  DialogDriver driver([&](ConditionsWindow& f, int) {
    f.BitBtnOK->click();
    stayedOpen = f.isVisible() && f.result() != QDialog::Accepted;
    lookupOpen = f.DBLookComboSpis->isEnabled();
    focused = f.focusWidget() == f.DBLookComboSpis->edit();
    pick(f.DBLookComboSpis, QStringLiteral("Сидоров"));
    f.BitBtnOK->click();
  });
  EXPECT_TRUE(dialog::ShowConditions(firm.ctx, 0));
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(lookupOpen);
  EXPECT_TRUE(focused);
  EXPECT_EQ(firm.ui.texts(),
            std::vector<std::string>{w("Сотрудник не выбран. Выберите сотрудника в списке «Только одного».")});
  EXPECT_EQ(firm.in.env->iniFirm.readString("Main", "sFilSpis", ""), "RECNO() = 3");
}

}  // namespace
}  // namespace kebank::report
