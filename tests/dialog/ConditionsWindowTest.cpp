// The conditions dialog's window, driven as the user drives it (offscreen).
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "DialogTestSupport.h"
#include "FormTestSupport.h"
#include "QtTestApp.h"
#include "common/skin/SkinPlus.h"
#include "dialog/ConditionsWindow.h"
#include "dialog/LookupCombo.h"

namespace kebank::dialog {
namespace {

using namespace testing;
using text::w;

// Fixture for driving the conditions dialog. Each test gets its own DialogWorld: a program folder
// in the temp directory, lookup tables held in memory and a scripted UI. It also gets the list
// `opened`, which collects every address the dialog is asked to open.
class FormTest : public ::testing::Test {
 protected:
  // qtApp() runs here, in the constructor, before any test builds a window.
  FormTest() { qtApp(); }
  // Each call builds services over the same `world` and `opened`. Changes a test makes to `world`
  // after an earlier window therefore show in the next one.
  DialogServices services() {
    return formServices(world, opened);
  }
  // The form shown in the layout of a job.
  std::unique_ptr<ConditionsWindow> show(int job = 0) {
    // The window must be prepared with a layout before it is shown. processEvents lets layout,
    // visibility and focus settle, so the checks see the window as the user would.
    auto form = std::make_unique<ConditionsWindow>(services());
    form->prepare(layoutForJob(job), QStringLiteral("REVO"));
    form->show();
    QApplication::processEvents();
    return form;
  }
  // button(i) looks the button up by its id in the group. For filSpisButtons the tests use ids 0
  // to 3.
  static QAbstractButton* item(QButtonGroup* g, int i) { return g->button(i); }
  // Sends a focus-out straight to the lookup's edit instead of moving focus. This lets the test
  // choose the reason: Tab stands for the user leaving the field, ActiveWindowFocusReason for
  // another window taking focus.
  static void leave(LookupCombo* box, Qt::FocusReason reason = Qt::TabFocusReason) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(box->edit(), &out);
  }

  // Created afresh for every test and removed with its folder when the test ends.
  DialogWorld world;
  std::vector<QString> opened;
};

// Groups on the second page are checked with isVisibleTo against that page's widget. Page 0 is
// current, so the second page is hidden and isVisibleTo against the form would always be false
// there.
TEST_F(FormTest, EachJobShowsItsGroupsUnderTheTitleRevo) {
  for (int job : {0, 1, 2}) {
    auto f = show(job);
    const bool reg = job == 0;
    EXPECT_EQ(f->windowTitle(), QStringLiteral("REVO"));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(f->minimumSize(), f->maximumSize()) << "fixed size";
    EXPECT_EQ(f->PageControl->currentIndex(), 0);
    EXPECT_EQ(f->focusWidget(), f->BitBtnOK);
    EXPECT_EQ(shown(f->PageControl->tabText(0)), QStringLiteral("Условия подготовки"));
    EXPECT_EQ(shown(f->PageControl->tabText(1)), QStringLiteral("Дополнительные реквизиты"));
    EXPECT_TRUE(f->RadioGroupFilSpis->isVisibleTo(f.get()));
    EXPECT_TRUE(f->DBLooComShop->isVisibleTo(f.get()));
    EXPECT_TRUE(f->DBLookComboSpis->isVisibleTo(f.get()));
    EXPECT_TRUE(f->GroupBoxPath->isVisibleTo(f.get()));
    EXPECT_TRUE(f->GroupBoxKodFirm->isVisibleTo(f->PageControl->widget(1)));
    EXPECT_EQ(f->GroupBoxMes->isVisibleTo(f.get()), reg);
    EXPECT_EQ(f->ComboBoxHalf->isVisibleTo(f.get()), reg);
    EXPECT_EQ(f->RadioGroupVidNY->isVisibleTo(f.get()), reg);
    EXPECT_EQ(f->RxDBLoComVidNY->isVisibleTo(f.get()), reg);
    EXPECT_EQ(f->BitBtnViewGroupYd->isVisibleTo(f.get()), reg);
    EXPECT_EQ(f->GroupBoxReestr->isVisibleTo(f.get()), reg);
    EXPECT_EQ(f->GroupBoxPPor->isVisibleTo(f.get()), reg);
    EXPECT_EQ(f->RadioGroupBik->isVisibleTo(f.get()), reg);
    EXPECT_EQ(f->GroupBoxInform->isVisibleTo(f->PageControl->widget(1)), reg);
    EXPECT_FALSE(f->GroupBoxFileName->isVisibleTo(f.get()));
    EXPECT_FALSE(f->GroupBoxSbB->isVisibleTo(f->PageControl->widget(1)));
    EXPECT_FALSE(f->GroupBoxKodFil->isVisibleTo(f->PageControl->widget(1)));
  }
}

TEST_F(FormTest, FieldsShowTheirCaptionsItemsAndLoadedValues) {
  // The INI text is written as UTF-8 and stored converted by writeFirmIni. iRaschMes2024=5 is
  // expected to select "Май", the fifth of the twelve months. iIspList=2 selects the line
  // beginning "2 -".
  world.writeFirmIni("[Main]\niRaschMes2024=5\n[Vedom]\nb1Half=1\n[Bank]\nsNomReestr=12\niIspList=2\n");
  auto f = show(0);
  EXPECT_EQ(shown(item(f->filSpisButtons, 1)->text()), QStringLiteral("Отдел №        ----"));
  EXPECT_EQ(shown(item(f->filSpisButtons, 2)->text()), QStringLiteral("    ---- Только одного ---"));
  // The INI has no iFilSpis, and the item with id 3 is the one expected checked.
  EXPECT_TRUE(item(f->filSpisButtons, 3)->isChecked());
  EXPECT_EQ(shown(item(f->vidNYButtons, 1)->text()), QStringLiteral("Только     ----------------- "));
  EXPECT_EQ(f->ComboBoxMes->currentText(), QStringLiteral("Май"));
  EXPECT_EQ(f->ComboBoxMes->count(), 12);
  EXPECT_EQ(f->ComboBoxHalf->currentText(), QStringLiteral("За 1-ю половину месяца"));
  EXPECT_EQ(f->EditNomReestr->text(), QStringLiteral("12"));
  // There is no key for this date in the INI, and the field shows 1 Jan 2024, the same day as
  // kStartDay.
  EXPECT_EQ(f->DateEditDatePP->date(), QDate(2024, 1, 1));
  EXPECT_EQ(f->ComboBoxKodIspList->currentText(), QStringLiteral("2 - не может быть обращено взыскание"));
  EXPECT_EQ(f->RxDBLookupComboIspList->displayText(), QStringLiteral("Алименты"));
  // Surname, initials and personnel number: namesakes can be told apart.
  EXPECT_EQ(f->DBLookComboSpis->displayText(), QStringLiteral("Иванов И.И., таб. № 101"));
  // The income-kind lines are longer than their box: the chosen one is its tooltip.
  EXPECT_EQ(f->ComboBoxKodIspList->toolTip(), f->ComboBoxKodIspList->currentText());
  EXPECT_EQ(f->RadioGroupBik->toolTip(),
            QStringLiteral("Выбора номера карточного счета сотрудника \nиз личной карточки по БИКу банка"));
  EXPECT_EQ(f->LabelOpenInstrWww->toolTip(), QStringLiteral("Смотреть инструкцию в интернете"));
  // The code field takes at most four characters.
  EXPECT_EQ(f->EditKodFil->maxLength(), 4);
  EXPECT_EQ(shown(f->BitBtnHelp->text()), QStringLiteral("Помощь"));
  EXPECT_EQ(shown(f->BitBtnStop->text()), QStringLiteral("Прекратить"));
}

// The department and employee lookups are enabled only while their radio item is the chosen one.
// Leaving a lookup by Tab locks it again. Clicking its already chosen item does not unlock it;
// choosing another item and then coming back does.
TEST_F(FormTest, PeopleLookupsEnableWithTheirItemAndLockWhenLeft) {
  auto f = show(0);
  EXPECT_FALSE(f->DBLooComShop->isEnabled());
  EXPECT_FALSE(f->DBLookComboSpis->isEnabled());

  item(f->filSpisButtons, 1)->click();
  EXPECT_TRUE(f->DBLooComShop->isEnabled());
  // The edit's base colour follows skin::GetEditColor for the enabled or disabled state.
  EXPECT_EQ(f->DBLooComShop->edit()->palette().color(QPalette::Base), skin::GetEditColor(true));
  EXPECT_FALSE(f->DBLookComboSpis->isEnabled());

  leave(f->DBLooComShop, Qt::ActiveWindowFocusReason);  // a message box or another program
  EXPECT_TRUE(f->DBLooComShop->isEnabled());
  leave(f->DBLooComShop);
  EXPECT_FALSE(f->DBLooComShop->isEnabled());
  EXPECT_EQ(f->DBLooComShop->edit()->palette().color(QPalette::Base), skin::GetEditColor(false));
  item(f->filSpisButtons, 1)->click();  // chosen already: stays locked
  EXPECT_FALSE(f->DBLooComShop->isEnabled());

  item(f->filSpisButtons, 2)->click();
  EXPECT_TRUE(f->DBLookComboSpis->isEnabled());
  leave(f->DBLookComboSpis);
  EXPECT_FALSE(f->DBLookComboSpis->isEnabled());
  item(f->filSpisButtons, 1)->click();
  EXPECT_TRUE(f->DBLooComShop->isEnabled());
}

// With sShop=3A stored, the opened popup's current index must be the row whose key is "3A" (record
// 3 in the world's shop table).
TEST_F(FormTest, AListOpensOnTheLineOfItsValue) {
  world.writeFirmIni("[Main]\niFilSpis=1\nsShop=3A\n");
  auto f = show(0);
  f->DBLooComShop->showPopup();
  ASSERT_TRUE(f->DBLooComShop->popupVisible());
  const QModelIndex at = f->DBLooComShop->popup()->view()->currentIndex();
  ASSERT_TRUE(at.isValid());
  EXPECT_EQ(f->DBLooComShop->model().rowAt(at.row()).key, "3A");
}

// The sums choice with id 1 disables the half-month combo and enables the kind lookup. The
// card-account choice with id 1 enables the bank lookup.
TEST_F(FormTest, SumsAndCardAccountChoicesEnableTheirFields) {
  auto f = show(0);
  EXPECT_TRUE(f->ComboBoxHalf->isEnabled());
  EXPECT_FALSE(f->RxDBLoComVidNY->isEnabled());
  item(f->vidNYButtons, 1)->click();
  EXPECT_FALSE(f->ComboBoxHalf->isEnabled());
  EXPECT_TRUE(f->RxDBLoComVidNY->isEnabled());
  EXPECT_FALSE(f->RxDBLookupComboBik->isEnabled());
  item(f->bikButtons, 1)->click();
  EXPECT_TRUE(f->RxDBLookupComboBik->isEnabled());
}

// Chooses a line of a lookup by typing into its list, as the user does.
void pick(LookupCombo* box, const QString& typed) {
  // An ASSERT failing here only returns from pick; the calling test goes on and then fails at its
  // own checks.
  box->showPopup();
  ASSERT_TRUE(box->popupVisible());
  // The filter text is inserted directly into the filter edit. applyFilter is then called with it,
  // so the list is filtered before Return picks its current line.
  box->popup()->filter()->insert(typed);  // typed (non-ASCII keys cannot be simulated)
  box->applyFilter(box->popup()->filter()->text());
  QTest::keyClick(box->popup()->filter(), Qt::Key_Return);
}

// Each case builds a fresh window, chooses one item and clicks OK. "скл" picks department "03",
// stored quoted and padded to eight characters ("03" plus six spaces). "петр" is expected to give
// the record with number 17 and "RECNO() = 17". Item 3 stores "1=1".
TEST_F(FormTest, OkStoresTheSelectionOfEachItem) {
  struct Case { int item; const char* expression; };
  const Case cases[] = {{0, "INSERT = 1"}, {1, "SHOP = \"03      \""}, {2, "RECNO() = 17"}, {3, "1=1"}};
  for (const Case& c : cases) {
    auto f = show(0);
    item(f->filSpisButtons, c.item)->click();
    if (c.item == 1) pick(f->DBLooComShop, QStringLiteral("скл"));
    if (c.item == 2) pick(f->DBLookComboSpis, QStringLiteral("петр"));
    f->BitBtnOK->click();
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_EQ(world.rawValue("Main", "sFilSpis"), c.expression);
    EXPECT_EQ(world.firm("Main", "iFilSpis"), std::to_string(c.item));
  }
  // Picking an employee also moves the world's employee table onto that record.
  EXPECT_EQ(world.spis.currentRecNo(), 17u);  // the employee table stands on the chosen employee

  // With iFilSpis=-1, no stored item matches, and OK is still expected to store the expression
  // "RECNO() = 1".
  world.writeFirmIni("[Main]\niFilSpis=-1\n");
  auto none = show(0);
  none->BitBtnOK->click();
  EXPECT_EQ(world.rawValue("Main", "sFilSpis"), "RECNO() = 1");
}

// Everything is changed through the widgets, and each stored key is then checked. iLastMes is the
// month index plus one (index 2 gives "3"). iDateSost 45382 is kStartDay 45292 plus 90 days: 31 of
// January, 29 of February 2024 and 30 more to 31 March. Kind codes are stored padded to eight
// characters.
TEST_F(FormTest, OkStoresWhatWasTypedAndPicked) {
  auto f = show(0);
  f->EditNomReestr->selectAll();
  QTest::keyClicks(f->EditNomReestr, "R-7");
  f->EditNomPP->setText(QStringLiteral("П/П 5"));
  f->ComboBoxMes->setCurrentIndex(2);
  f->DateEditSost->setDate(QDate(2024, 3, 31));
  item(f->vidNYButtons, 1)->click();
  pick(f->RxDBLoComVidNY, QStringLiteral("прем"));
  item(f->bikButtons, 1)->click();
  pick(f->RxDBLookupComboBik, QStringLiteral("тинь"));
  f->ComboBoxKodIspList->setCurrentIndex(2);
  f->PageControl->setCurrentIndex(1);
  f->EditKodFirm->setText(QStringLiteral("99"));
  f->BitBtnOK->click();
  // A valid OK shows no message at all.
  EXPECT_TRUE(world.ui.shown().empty());
  EXPECT_EQ(world.firm("Bank", "sNomReestr"), "R-7");
  EXPECT_EQ(world.firm("Bank", "sNomPP"), w("П/П 5"));
  EXPECT_EQ(world.firm("Main", "iLastMes"), "3");
  EXPECT_EQ(world.firm("Main", "iDateSost"), "45382");
  EXPECT_EQ(world.rawValue("Vedom", "sVidNY"), "PREM    ");
  EXPECT_EQ(world.rawValue("Vedom", "sNameNY"), w("Премия"));
  EXPECT_EQ(world.rawValue("Bank", "sBikMan"), "044525974");
  EXPECT_EQ(world.firm("Bank", "iIspList"), "3");
  EXPECT_EQ(world.firm("BankZure", "sKodFirm"), "99");
}

// A month text the list does not hold is refused on OK: the dialog stays
// open with the month field focused, and nothing is stored until a month of
// the list is chosen.
TEST_F(FormTest, MonthTheListDoesNotHoldIsRefusedWithFocusOnTheMonth) {
  // The file's bytes are kept so the test can prove the refused OK wrote nothing, not even the
  // same values again.
  world.writeFirmIni("[Main]\niRaschMes2024=2\niLastMes=2\n");
  const std::string before = world.firmIniBytes();
  auto f = show(0);
  // The second page is made current so the test can check that the refusal brings back the first
  // page, where the month field is.
  f->PageControl->setCurrentIndex(1);
  f->ComboBoxMes->setEditText(QStringLiteral("Мартт"));
  f->BitBtnOK->click();
  EXPECT_TRUE(f->isVisible());
  EXPECT_NE(f->result(), QDialog::Accepted);
  EXPECT_EQ(world.ui.texts(),
            std::vector<std::string>{w("Месяц «Мартт» не найден в списке месяцев. Выберите месяц из списка.")});
  EXPECT_EQ(f->PageControl->currentIndex(), 0);
  // Focus may land on the combo's own line edit rather than on the combo, so either one is
  // accepted.
  EXPECT_TRUE(f->ComboBoxMes->isAncestorOf(f->focusWidget()) || f->focusWidget() == f->ComboBoxMes);
  EXPECT_EQ(world.firmIniBytes(), before);

  f->ComboBoxMes->setCurrentIndex(2);
  f->BitBtnOK->click();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(world.firm("Main", "iLastMes"), "3");
}

// The caller's employee could not be found: the dialog opens with no
// employee and says why under the employee box, until one is picked.
TEST_F(FormTest, CallersEmployeeNotFoundIsSaidUnderTheEmptyEmployeeBox) {
  // moveTo(0) leaves the employee table on no row, and employeeNote carries the text to show. The
  // employee box is therefore expected empty.
  world.spis.moveTo(0);
  world.writeFirmIni("[Main]\niFilSpis=2\n");
  DialogServices s = services();
  s.employeeNote = w("Сотрудник не выбран: номер записи 250 вне таблицы сотрудников (записей в ней: 200).");
  ConditionsWindow f(s);
  f.prepare(layoutForJob(0), QStringLiteral("REVO"));
  f.show();
  QApplication::processEvents();
  EXPECT_EQ(f.DBLookComboSpis->displayText(), QString());
  EXPECT_TRUE(f.LabelSpisNote->isVisible());
  EXPECT_EQ(f.LabelSpisNote->text(),
            QStringLiteral("Сотрудник не выбран: номер записи 250 вне таблицы сотрудников (записей в ней: 200)."));
  // Below the box, in its column.
  EXPECT_GT(f.LabelSpisNote->y(), f.DBLookComboSpis->y());
  EXPECT_EQ(f.LabelSpisNote->x(), f.DBLookComboSpis->x());

  // OK with nobody to take is refused; picking an employee answers it.
  f.BitBtnOK->click();
  EXPECT_TRUE(f.isVisible());
  // Nothing was stored if the firm INI does not exist or has no sFilSpis; firm() returns
  // "<missing>" for an absent key.
  EXPECT_FALSE(fs::exists(world.firmIni) && world.firm("Main", "sFilSpis") != "<missing>");
  pick(f.DBLookComboSpis, QStringLiteral("петр"));
  EXPECT_FALSE(f.LabelSpisNote->isVisible());
  f.BitBtnOK->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(world.rawValue("Main", "sFilSpis"), "RECNO() = 17");

  // Without a note there is nothing under the box.
  world.spis.moveTo(5);
  auto plain = show(0);
  EXPECT_FALSE(plain->LabelSpisNote->isVisible());
}

TEST_F(FormTest, MessagesOfConfirmationStillCloseWithOk) {
  // Job 1 with iFilBik=1 and no bank code stored. OK shows the message "Банк не выбран" once and
  // still accepts the dialog.
  world.writeFirmIni("[Bank]\niFilBik=1\n");
  auto f = show(1);
  f->BitBtnOK->click();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(world.ui.texts(), std::vector<std::string>{w("Банк не выбран")});
}

TEST_F(FormTest, CancelAndTheCloseBoxWriteNothing) {
  // CRLF line ends, a comment line, spaces around '=' and a foreign section. The later byte
  // comparison would catch any rewrite of the file, even one keeping the same values.
  world.writeFirmIni("; parent program's comment\r\n[Main]\r\niFilSpis = 0\r\n[Other]\r\nx=1\r\n");
  const std::string before = world.firmIniBytes();
  {
    // Each window lives only inside its block and is destroyed before the next one is built.
    auto f = show(0);
    item(f->filSpisButtons, 3)->click();
    f->EditNomPP->setText(QStringLiteral("55"));
    f->BitBtnStop->click();
    EXPECT_EQ(f->result(), QDialog::Rejected);
  }
  {
    auto f = show(0);
    f->EditNomReestr->setText(QStringLiteral("77"));
    f->close();
    EXPECT_EQ(f->result(), QDialog::Rejected);
  }
  EXPECT_EQ(world.firmIniBytes(), before);
}

// The address comes from the program's own KELTA.INI (env.iniKelta), not the firm's. One scripted
// answer is queued before each activation. No opens nothing; Yes opens the address once, and both
// questions are recorded.
TEST_F(FormTest, InstructionsLinkAsksAndOpensTheConfiguredAddressOnlyOnYes) {
  writeFile(world.root / "KELTA.INI", "[Main]\nsInstrWww=https://example.org/kebank\n");
  auto f = show(0);
  world.ui.queueAnswer(ui::idNo);
  // Emitting the label's signal stands for a click on its link.
  emit f->LabelOpenInstrWww->linkActivated(QStringLiteral("#"));
  EXPECT_TRUE(opened.empty());
  world.ui.queueAnswer(ui::idYes);
  emit f->LabelOpenInstrWww->linkActivated(QStringLiteral("#"));
  EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("https://example.org/kebank")});
  ASSERT_EQ(world.ui.shown().size(), 2u);
  const auto& q = world.ui.shown()[0];
  EXPECT_EQ(q.text, w("Открыть инструкцию в интернете?"));
  EXPECT_EQ(q.type, ui::MsgType::Confirmation);
  EXPECT_EQ(q.buttons, unsigned(ui::mbYes | ui::mbNo));
}

// The folder picker is replaced with a lambda that records the start folder it was given. The
// picked folder is expected in the field with a trailing "/" added, and it is stored as is under
// Bank/sPathBank.
TEST_F(FormTest, DirectoryButtonPutsThePickedFolderIntoTheField) {
  DialogServices s = services();
  QString asked;
  s.pickDirectory = [&](QWidget*, const QString& start) {
    asked = start;
    return QStringLiteral("/srv/bank files");
  };
  ConditionsWindow f(s);
  f.prepare(layoutForJob(1), QStringLiteral("REVO"));
  f.show();
  f.DirectoryButton->click();
  EXPECT_FALSE(asked.isEmpty());
  EXPECT_EQ(f.DirectoryEditBank->text(), QStringLiteral("/srv/bank files/"));
  f.BitBtnOK->click();
  EXPECT_EQ(world.firm("Bank", "sPathBank"), "/srv/bank files/");
}

// The replaced library call edits the first kind row and then calls refreshKindTexts, so the writ
// lookup is expected to show the new text at once. After the clear button, OK stores the kind code
// as eight spaces.
TEST_F(FormTest, KindsButtonRunsTheLibrarysChoiceAndClearButtonEmptiesTheWritLookup) {
  DialogServices s = services();
  int calls = 0;
  s.viewGroupYd = [&](ConditionsModel& m) {
    ++calls;
    world.kinds.rows()[0].columns[0] = w("Алименты (изм.)");
    m.refreshKindTexts();
  };
  ConditionsWindow f(s);
  f.prepare(layoutForJob(0), QStringLiteral("REVO"));
  f.show();
  f.BitBtnViewGroupYd->click();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.RxDBLookupComboIspList->displayText(), QStringLiteral("Алименты (изм.)"));
  f.SpeedButtonClearIspList->click();
  EXPECT_TRUE(f.RxDBLookupComboIspList->displayText().isEmpty());
  f.BitBtnOK->click();
  EXPECT_EQ(world.rawValue("Bank", "sVidIspList"), "        ");
}

// The skin file's header comment gives the two edit colours. ResetSkin at the end keeps later
// tests in the same process unskinned.
TEST_F(FormTest, SkinnedColoursMarkDisabledFields) {
  writeFile(world.root / "Skins" / "Gamma2.asz",
            "/* kebank-skin: edit-enabled=#fffff0; edit-disabled=#c0c0d0 */\nQDialog { }\n");
  skin::SetupSkin(world.env);
  ASSERT_TRUE(skin::skinActive());
  auto f = show(0);
  EXPECT_EQ(f->DBLooComShop->edit()->palette().color(QPalette::Base), QColor("#c0c0d0"));
  item(f->filSpisButtons, 1)->click();
  EXPECT_EQ(f->DBLooComShop->edit()->palette().color(QPalette::Base), QColor("#fffff0"));
  skin::ResetSkin();
}

// world.ui reports batch mode, so ShowConditions confirms the loaded values without waiting for
// the user. The BIK table is opened and closed exactly once, in that order, around that
// confirmation.
TEST_F(FormTest, BatchModeConfirmsTheLoadedDialogWithTheBikTableOpenMeanwhile) {
  DialogServices s = services();
  std::vector<std::string> calls;
  s.openBik = [&] { calls.push_back("open BIK"); };
  s.closeBik = [&] { calls.push_back("close BIK"); };
  s.sources.bik = nullptr;
  ASSERT_TRUE(world.ui.isBatch());
  EXPECT_TRUE(ShowConditions(s, true, true, true, true, false, false, true, false, QStringLiteral("REVO")));
  EXPECT_EQ(calls, (std::vector<std::string>{"open BIK", "close BIK"}));
  EXPECT_EQ(world.firm("Main", "sFilSpis"), "1=1");
  EXPECT_EQ(world.firm("Vedom", "bPlatOrd"), "1");
}

// The dialog in a window: a table whose index is found damaged while the
// employee list scrolls closes the dialog as cancelled, writes nothing, and
// hands the error to the run, which reports it as any run error.
TEST_F(FormTest, ADamagedIndexMetByAListEndsTheDialogAndGoesToTheRun) {
  // A UI that reports window mode, so ShowConditions runs the dialog modally instead of confirming
  // it at once.
  struct WindowUi : ui::ScriptedUi {
    bool isBatch() const override { return false; }
  } windowUi;
  std::vector<LookupRow> staff;
  // A thousand employees, so there are rows below the first ones for the scroll to ask for.
  for (uint32_t i = 1; i <= 1000; ++i) staff.push_back(row(i, "S" + std::to_string(i), {"S" + std::to_string(i), "", "", std::to_string(i)}));
  // One read is allowed; the second read and every later one throw DamagedIndexError for SPIS.NTX.
  BrokenLookupSource spis(MemoryLookupSource(spisLookupFields(), staff), 1);
  DialogServices s = services();
  s.ui = &windowUi;
  s.sources.spis = &spis;
  int bikClosed = 0;
  s.closeBik = [&] { ++bikClosed; };
  const std::string iniBefore = world.firmIniBytes();

  bool scrolled = false;
  // The zero timer fires only once the modal loop inside ShowConditions is running, so the dialog
  // can be found as the active modal widget. The employee lookup is enabled by hand because its
  // item is not the stored choice.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<ConditionsWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->DBLookComboSpis->setEnabled(true);
    form->DBLookComboSpis->showPopup();
    QScrollBar* bar = form->DBLookComboSpis->popup()->view()->verticalScrollBar();
    bar->setValue(bar->maximum());  // the view asks for the next rows
    scrolled = true;
  });
  // Should the dialog stay open, the test still ends.
  QTimer guard;
  // If the dialog ignored the error, this ten-second timer would close it so the test can finish.
  // A still-active guard at the end shows the error closed the dialog.
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  guard.start(10000);

  // The inner catch checks which index failed and rethrows, so EXPECT_THROW still sees the
  // exception's type.
  EXPECT_THROW(
      {
        try {
          ShowConditions(s, true, true, true, true, false, false, true, false, QStringLiteral("REVO"));
        } catch (const xbase::DamagedIndexError& e) {
          EXPECT_EQ(e.indexPath, "SPIS.NTX");
          throw;
        }
      },
      xbase::DamagedIndexError);
  EXPECT_TRUE(guard.isActive()) << "the dialog closed by itself";
  EXPECT_TRUE(scrolled);
  // The BIK table is closed once even though the dialog ended by an exception.
  EXPECT_EQ(bikClosed, 1);
  EXPECT_TRUE(windowUi.shown().empty()) << "the run, not the dialog, shows the error";
  EXPECT_EQ(world.firmIniBytes(), iniBefore);
}

}  // namespace
}  // namespace kebank::dialog
