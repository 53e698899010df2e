// The conditions dialog worked from the keyboard alone, and its size on the
// screen it opens on (offscreen). Keys go where a user's keys go: to the
// widget that has the focus, through the window's shortcuts.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <map>

#include "DialogTestSupport.h"
#include "FormTestSupport.h"
#include "QtTestApp.h"
#include "dialog/ConditionsWindow.h"
#include "dialog/LookupCombo.h"

namespace kebank::dialog {
namespace {

using namespace testing;

QWidget* focused() { return QApplication::focusWidget(); }
void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focused(), k, m); }
void alt(QChar letter) {
  QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key(letter.toUpper().unicode()), QString(letter.toLower()),
                      Qt::AltModifier);
}
// Typed characters, Cyrillic ones too, each as the key that gives it.
void type(const QString& text) {
  for (QChar c : text)
    QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// The letter of a caption's Alt shortcut, or none.
QChar mnemonicOf(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return {};
}

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() { qtApp(); }

  std::unique_ptr<ConditionsWindow> open(const Layout& layout = layoutForJob(0)) {
    auto f = std::make_unique<ConditionsWindow>(formServices(world, opened));
    f->prepare(layout, QStringLiteral("REVO"));
    f->show();
    f->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
    return f;
  }

  // The field a focused widget belongs to (a list's line edit is its list's,
  // the tab bar is the page control's).
  static QWidget* fieldOf(ConditionsWindow* f, QWidget* w) {
    for (QWidget* p = w; p && p != f; p = p->parentWidget()) {
      if (p == f->PageControl) return p;
      if (qobject_cast<LookupCombo*>(p) || qobject_cast<QComboBox*>(p) || qobject_cast<QDateEdit*>(p)) return p;
      if (p->parentWidget() && qobject_cast<QGroupBox*>(p->parentWidget())) return p;
      if (p->parentWidget() == f || p == f->LabelOpenInstrWww) return p;
    }
    return w;
  }
  // The fields Tab (or Shift+Tab) stops on, from the focused one round to it.
  static std::vector<QWidget*> tabStops(ConditionsWindow* f, bool back = false) {
    std::vector<QWidget*> stops;
    QWidget* start = fieldOf(f, focused());
    for (int i = 0; i < 60; ++i) {
      key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
      QWidget* at = fieldOf(f, focused());
      stops.push_back(at);
      if (at == start) break;
    }
    return stops;
  }

  DialogWorld world;
  std::vector<QString> opened;
};

TEST_F(KeyboardTest, TabVisitsEachFieldOnceDownTheColumnsOfEachPage) {
  auto f = open();
  f->BitBtnOK->setFocus(Qt::OtherFocusReason);
  auto radio = [&](QButtonGroup* g, int i) -> QWidget* { return g->button(i); };
  const std::vector<QWidget*> page1{f->BitBtnHelp,     f->BitBtnStop,           f->PageControl,
                                    radio(f->filSpisButtons, 3),              radio(f->vidNYButtons, 0),
                                    f->ComboBoxHalf,   f->BitBtnViewGroupYd, radio(f->bikButtons, 0),
                                    f->ComboBoxMes,    f->EditNomReestr,     f->DateEditSost,
                                    f->EditNomPP,      f->DateEditDatePP,    f->DirectoryEditBank,
                                    f->DirectoryButton, f->BitBtnOK};
  EXPECT_EQ(tabStops(f.get()), page1);
  std::vector<QWidget*> back(page1.rbegin() + 1, page1.rend());
  back.push_back(f->BitBtnOK);
  EXPECT_EQ(tabStops(f.get(), true), back);

  f->PageControl->setCurrentIndex(1);
  f->BitBtnOK->setFocus(Qt::OtherFocusReason);
  const std::vector<QWidget*> page2{f->BitBtnHelp,           f->BitBtnStop,      f->PageControl,
                                    f->EditKodFirm,          f->ComboBoxKodIspList,
                                    f->RxDBLookupComboIspList, f->SpeedButtonClearIspList, f->LabelOpenInstrWww,
                                    f->BitBtnOK};
  EXPECT_EQ(tabStops(f.get()), page2);

  // The groups no job shows keep their place in the order too.
  Layout all;
  all.showFileName = all.showSbB = all.showKodFil = true;
  auto g = open(all);
  g->PageControl->setCurrentIndex(1);
  g->BitBtnOK->setFocus(Qt::OtherFocusReason);
  const std::vector<QWidget*> page2All{g->BitBtnHelp,  g->BitBtnStop,      g->PageControl,     g->EditKodFirm,
                                       g->EditOtdBank, g->EditFilBank,  g->EditNameFilBank, g->EditVidVkl,
                                       g->DateEditDog, g->EditNomShet,  g->EditBIK,         g->EditKodFil,
                                       g->ComboBoxKodIspList,           g->RxDBLookupComboIspList,
                                       g->SpeedButtonClearIspList, g->LabelOpenInstrWww, g->BitBtnOK};
  EXPECT_EQ(tabStops(g.get()), page2All);
}

TEST_F(KeyboardTest, TabEntersAChoiceOnItsChosenItem) {
  // -1: none chosen, the first item takes the stop.
  for (int chosen : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(chosen);
    world.writeFirmIni("[Main]\niFilSpis=" + std::to_string(chosen) + "\n[Bank]\niFilBik=1\n");
    auto f = open();
    f->BitBtnOK->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 5 && f->filSpisButtons->id(qobject_cast<QAbstractButton*>(focused())) < 0; ++i)
      key(Qt::Key_Tab);
    EXPECT_EQ(focused(), f->filSpisButtons->button(std::max(chosen, 0)));
    key(Qt::Key_Tab);
    EXPECT_LT(f->filSpisButtons->id(qobject_cast<QAbstractButton*>(focused())), 0) << "one stop per choice";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), f->filSpisButtons->button(std::max(chosen, 0)));
    // Another choice the same way: the card account's second item.
    f->ComboBoxMes->setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), f->bikButtons->button(1));
  }
}

TEST_F(KeyboardTest, ADateTakesOneTabAndIsTypedDayMonthYear) {
  auto f = open();
  f->EditNomReestr->setFocus(Qt::OtherFocusReason);
  key(Qt::Key_Tab);
  ASSERT_EQ(fieldOf(f.get(), focused()), f->DateEditSost);
  type(QStringLiteral("15022024"));
  EXPECT_EQ(f->DateEditSost->date(), QDate(2024, 2, 15));
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), f->EditNomPP);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(fieldOf(f.get(), focused()), f->DateEditSost);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), f->EditNomReestr);
}

// Every Alt shortcut of a page (with the tabs and the buttons below, which
// every page shares) is a different letter, every titled group and every
// caption of a field has one, and each one reaches what it names.
TEST_F(KeyboardTest, AltShortcutsDifferOnEachPageAndReachWhatTheyName) {
  Layout all;
  all.showFileName = all.showSbB = all.showKodFil = true;
  for (const Layout& layout : {layoutForJob(0), layoutForJob(1), all}) {
    for (int page : {0, 1}) {
      SCOPED_TRACE(page);
      auto f = open(layout);
      f->PageControl->setCurrentIndex(page);
      QWidget* shownPage = f->PageControl->widget(page);
      std::map<QChar, QString> letters;
      auto claim = [&](const QString& caption) {
        const QChar letter = mnemonicOf(caption);
        if (letter.isNull()) return;
        const auto [it, fresh] = letters.emplace(letter, shown(caption));
        EXPECT_TRUE(fresh) << "Alt+" << QString(letter).toStdString() << ": \"" << it->second.toStdString()
                           << "\" and \"" << shown(caption).toStdString() << "\"";
      };
      for (int i = 0; i < f->PageControl->count(); ++i) {
        EXPECT_FALSE(mnemonicOf(f->PageControl->tabText(i)).isNull());
        claim(f->PageControl->tabText(i));
      }
      for (QPushButton* b : {f->BitBtnOK, f->BitBtnHelp, f->BitBtnStop}) {
        EXPECT_FALSE(mnemonicOf(b->text()).isNull());
        claim(b->text());
      }
      for (QAbstractButton* b : shownPage->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(f.get())) claim(b->text());
      const auto boxes = shownPage->findChildren<QGroupBox*>();
      for (QGroupBox* box : boxes) {
        if (!box->isVisibleTo(f.get())) continue;
        EXPECT_FALSE(mnemonicOf(box->title()).isNull()) << shown(box->title()).toStdString();
        claim(box->title());
      }
      const auto labels = shownPage->findChildren<QLabel*>();
      for (QLabel* l : labels) {
        if (!l->buddy() || !l->isVisibleTo(f.get())) continue;
        EXPECT_FALSE(mnemonicOf(l->text()).isNull()) << shown(l->text()).toStdString();
        claim(l->text());
      }

      // Each group's shortcut enters the group where Tab would; a caption's
      // goes to its field.
      for (QGroupBox* box : boxes) {
        if (!box->isVisibleTo(f.get())) continue;
        SCOPED_TRACE(shown(box->title()).toStdString());
        f->BitBtnOK->setFocus(Qt::OtherFocusReason);
        alt(mnemonicOf(box->title()));
        ASSERT_NE(focused(), nullptr);
        EXPECT_TRUE(box->isAncestorOf(focused()));
        EXPECT_TRUE(focused()->isEnabled());
        if (auto* radio = qobject_cast<QRadioButton*>(focused())) {
          if (auto* g = radio->group(); g && g->checkedButton()) {
            EXPECT_TRUE(radio->isChecked());
          }
        }
      }
      for (QLabel* l : labels) {
        if (!l->buddy() || !l->isVisibleTo(f.get())) continue;
        SCOPED_TRACE(shown(l->text()).toStdString());
        f->BitBtnOK->setFocus(Qt::OtherFocusReason);
        alt(mnemonicOf(l->text()));
        EXPECT_EQ(fieldOf(f.get(), focused()), fieldOf(f.get(), l->buddy()));
      }
      // An item's shortcut chooses it.
      for (QRadioButton* r : shownPage->findChildren<QRadioButton*>()) {
        if (!r->isVisibleTo(f.get()) || mnemonicOf(r->text()).isNull()) continue;
        SCOPED_TRACE(shown(r->text()).toStdString());
        alt(mnemonicOf(r->text()));
        for (int i = 0; i < 100 && !r->isChecked(); ++i) QTest::qWait(5);  // a shortcut's click is animated
        EXPECT_TRUE(r->isChecked());
        EXPECT_EQ(focused(), r);
      }
      // A tab's shortcut shows its page.
      const int other = 1 - page;
      alt(mnemonicOf(f->PageControl->tabText(other)));
      EXPECT_EQ(f->PageControl->currentIndex(), other);
    }
  }
}

// The whole run from the keyboard: the selection of one employee chosen by
// typing the start of the surname, the month, the register, the second
// page's fields, the instructions link, and OK.
TEST_F(KeyboardTest, AClerkDoesTheWholeRunFromTheKeyboard) {
  auto f = open();
  ASSERT_EQ(focused(), f->BitBtnOK);

  alt(QChar(u'В'));  // "Выбор лиц": on its chosen item, "Всех"
  EXPECT_EQ(focused(), f->filSpisButtons->button(3));
  key(Qt::Key_Up);  // "Только одного"
  EXPECT_TRUE(f->filSpisButtons->button(2)->isChecked());
  key(Qt::Key_Tab);
  ASSERT_EQ(fieldOf(f.get(), focused()), f->DBLookComboSpis);
  type(QStringLiteral("пе"));  // opens the list and filters it
  ASSERT_TRUE(f->DBLookComboSpis->popupVisible());
  key(Qt::Key_Return);
  EXPECT_FALSE(f->DBLookComboSpis->popupVisible());
  EXPECT_EQ(f->DBLookComboSpis->displayText(), QStringLiteral("Петрова А.С., таб. № 117"));
  key(Qt::Key_Tab);  // leaves the list, which locks
  EXPECT_FALSE(f->DBLookComboSpis->isEnabled());
  EXPECT_EQ(focused(), f->vidNYButtons->button(0));

  alt(QChar(u'М'));  // "Месяц"
  EXPECT_EQ(fieldOf(f.get(), focused()), f->ComboBoxMes);
  key(Qt::Key_Down);  // January to February
  alt(QChar(u'Р'));  // "Реестр": its number, selected
  EXPECT_EQ(focused(), f->EditNomReestr);
  type(QStringLiteral("15"));
  key(Qt::Key_Tab);
  type(QStringLiteral("15022024"));

  alt(QChar(u'Д'));  // the second page
  EXPECT_EQ(f->PageControl->currentIndex(), 1);
  alt(QChar(u'К'));  // "Код организации (договор)"
  EXPECT_EQ(focused(), f->EditKodFirm);
  type(QStringLiteral("77"));
  alt(QChar(u'М'));  // "Вид (код) сумм"
  EXPECT_EQ(focused(), f->ComboBoxKodIspList);
  key(Qt::Key_Down);
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), f->SpeedButtonClearIspList);
  key(Qt::Key_Space);  // clears the writ deduction kind
  EXPECT_TRUE(f->RxDBLookupComboIspList->displayText().isEmpty());
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), f->LabelOpenInstrWww);
  world.ui.queueAnswer(ui::idNo);
  key(Qt::Key_Return);  // follows the link: the question, not OK
  ASSERT_EQ(world.ui.shown().size(), 1u);
  EXPECT_EQ(world.ui.shown()[0].text, text::w("Открыть инструкцию в интернете?"));
  EXPECT_TRUE(f->isVisible());

  alt(QLatin1Char('O'));  // OK
  for (int i = 0; i < 100 && f->isVisible(); ++i) QTest::qWait(5);  // a shortcut's click is animated
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(world.rawValue("Main", "sFilSpis"), "RECNO() = 17");
  EXPECT_EQ(world.firm("Main", "iLastMes"), "2");
  EXPECT_EQ(world.firm("Bank", "sNomReestr"), "15");
  EXPECT_EQ(world.firm("Main", "iDateSost"), std::to_string(kStartDay + 45));  // 15 Feb 2024
  EXPECT_EQ(world.firm("BankZure", "sKodFirm"), "77");
  EXPECT_EQ(world.firm("Bank", "iIspList"), "2");
  EXPECT_EQ(world.rawValue("Bank", "sVidIspList"), "        ");
  EXPECT_TRUE(opened.empty());
}

// The window, frame included, lies on the screen it opens on (the offscreen
// screen is 800 pixels wide, less than the dialog's natural width), at the
// system's font and at a large one; at the large one the pages scroll and
// Tab still brings every field into sight.
TEST_F(KeyboardTest, TheDialogFitsItsScreenAndEveryFieldComesIntoSight) {
  for (int points : {0, 22}) {
    SCOPED_TRACE(points);
    ConditionsWindow f(formServices(world, opened));
    if (points > 0) {
      QFont big = f.font();
      big.setPointSize(points);
      f.setFont(big);
    }
    f.prepare(layoutForJob(0), QStringLiteral("REVO"));
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    const QRect room = f.screen()->availableGeometry();
    EXPECT_TRUE(room.contains(f.frameGeometry())) << f.frameGeometry().width() << "x" << f.frameGeometry().height();
    if (points == 0) continue;
    for (int page : {0, 1}) {
      f.PageControl->setCurrentIndex(page);
      f.BitBtnOK->setFocus(Qt::OtherFocusReason);
      auto* area = qobject_cast<QScrollArea*>(f.PageControl->currentWidget());
      ASSERT_NE(area, nullptr) << "a page that cannot scroll";
      const QRect seen(area->viewport()->mapTo(&f, QPoint(0, 0)), area->viewport()->size());
      int fields = 0;
      for (int i = 0; i < 60; ++i) {
        key(Qt::Key_Tab);
        QWidget* stop = fieldOf(&f, focused());
        if (stop == f.BitBtnOK) break;
        if (!area->isAncestorOf(stop)) continue;
        ++fields;
        const QRect at(stop->mapTo(&f, QPoint(0, 0)), stop->size());
        EXPECT_TRUE(seen.contains(at)) << stop->metaObject()->className();
      }
      EXPECT_GT(fields, 3);
    }
  }
}

// The income-kind list shows each of its lines whole, in the closed box and
// in the open list.
TEST_F(KeyboardTest, TheIncomeKindListShowsItsLinesWhole) {
  auto f = open();
  f->PageControl->setCurrentIndex(1);
  QComboBox* box = f->ComboBoxKodIspList;
  for (int i = 0; i < box->count(); ++i) {
    SCOPED_TRACE(i);
    box->setCurrentIndex(i);
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.currentText = box->currentText();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->itemText(i)));
  }
  box->showPopup();
  QAbstractItemView* list = box->view();
  ASSERT_TRUE(list->isVisible());
  for (int i = 0; i < box->count(); ++i)
    EXPECT_GE(list->viewport()->width(), list->sizeHintForIndex(list->model()->index(i, 0)).width()) << i;
  box->hidePopup();
}

}  // namespace
}  // namespace kebank::dialog
