#include "platform/ui/QtUi.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <functional>

#include "platform/text/CodePage.h"

using namespace kebank::ui;
using kebank::text::w;

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "kebank_ui_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication a(argc, argv);
  return a;
}

struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::WindowModality modality = Qt::NonModal;
  QStringList buttonTexts;
};

// When the next modal box appears, records it and presses the button.
void pressWhenShown(SeenBox& seen, QMessageBox::StandardButton press) {
  QTimer::singleShot(0, [&seen, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      pressWhenShown(seen, press);  // not shown yet: try again on the next turn
      return;
    }
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->windowModality(), {}};
    for (QAbstractButton* b : box->buttons()) seen.buttonTexts << b->text();
    seen.buttonTexts.sort();
    box->button(press)->click();
  });
}

// When the next modal box appears, notes whether No is its default button
// and presses that default button (Yes when the box has none).
void pressEnterWhenShown(bool& noIsDefault) {
  QTimer::singleShot(0, [&noIsDefault] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      pressEnterWhenShown(noIsDefault);
      return;
    }
    noIsDefault = box->defaultButton() != nullptr && box->defaultButton() == box->button(QMessageBox::No);
    // Enter presses the default button; a box without one is answered Yes.
    (box->defaultButton() != nullptr ? box->defaultButton() : box->button(QMessageBox::Yes))->click();
  });
}

}  // namespace

TEST(QtUi, PlainMessageHasCaptionTextAndOk) {
  app();
  QtUi ui;
  SeenBox seen;
  pressWhenShown(seen, QMessageBox::Ok);
  ui.message("REVO\rline\r\nend", w("Банк"));
  EXPECT_EQ(seen.title, QString::fromUtf8("Банк"));
  EXPECT_EQ(seen.text, "REVO\nline\nend");
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

TEST(QtUi, DialogTypesButtonsAndResults) {
  app();
  struct Case {
    MsgType type; unsigned buttons; QMessageBox::StandardButton press;
    const char* title; QMessageBox::Icon icon; QMessageBox::StandardButtons shown; int result;
  };
  const Case cases[] = {
      {MsgType::Confirmation, mbYes | mbNo, QMessageBox::No, "Confirm", QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No, idNo},
      {MsgType::Confirmation, mbYes | mbNo | mbCancel, QMessageBox::Cancel, "Confirm", QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, idCancel},
      {MsgType::Warning, mbOK, QMessageBox::Ok, "Warning", QMessageBox::Warning, QMessageBox::Ok, idOK},
      {MsgType::Error, mbOK | mbCancel, QMessageBox::Ok, "Error", QMessageBox::Critical,
       QMessageBox::Ok | QMessageBox::Cancel, idOK},
      {MsgType::Information, mbIgnore, QMessageBox::Retry, "Information", QMessageBox::Information,
       QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, idRetry},
      {MsgType::Custom, 0, QMessageBox::Ok, "", QMessageBox::NoIcon, QMessageBox::Ok, idOK},
  };
  for (const auto& c : cases) {
    QtUi ui;
    SeenBox seen;
    pressWhenShown(seen, c.press);
    EXPECT_EQ(ui.messageDlg(w("Подготовить файл с данными?"), c.type, c.buttons, 0), c.result) << c.title;
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.text, QString::fromUtf8("Подготовить файл с данными?"));
    EXPECT_EQ(seen.icon, c.icon) << c.title;
    EXPECT_EQ(seen.buttons, c.shown) << c.title;
  }
}

// A question whose safe answer is No (an account rule with no bank chosen)
// has No as its default button: Enter answers No. Others set none.
TEST(QtUi, QuestionWithASafeNoDefaultsToNo) {
  app();
  for (const Question q : {Question::NoBankChosen, Question::General}) {
    QtUi ui;
    bool noIsDefault = false;
    pressEnterWhenShown(noIsDefault);
    const int answer = ui.messageDlg("t", MsgType::Warning, mbYes | mbNo, 0, q);
    EXPECT_EQ(noIsDefault, q == Question::NoBankChosen);
    if (q == Question::NoBankChosen) {
      EXPECT_EQ(answer, idNo);
    }
  }
}

TEST(QtUi, HelpOpensTheTopicAndKeepsTheBoxOpen) {
  app();
  QtUi ui;
  std::vector<int> topics;
  SeenBox first, second;
  pressWhenShown(first, QMessageBox::Help);
  // After Help the box is shown again; the handler queues the Yes for it.
  ui.setHelpHandler([&](int ctx) {
    topics.push_back(ctx);
    pressWhenShown(second, QMessageBox::Yes);
  });
  EXPECT_EQ(ui.messageDlg("?", MsgType::Confirmation, mbYes | mbNo | mbHelp, 8), idYes);
  EXPECT_EQ(topics, std::vector<int>{8});
  EXPECT_TRUE(first.buttons.testFlag(QMessageBox::Help));
}

TEST(QtUi, LayoutRules) {
  EXPECT_EQ(QtUi::layoutOf(mbOK | mbYes), unsigned(mbOK));
  EXPECT_EQ(QtUi::layoutOf(mbAbort), unsigned(mbAbort | mbRetry | mbIgnore));
  EXPECT_EQ(QtUi::layoutOf(mbNo), unsigned(mbYes | mbNo));
  EXPECT_EQ(QtUi::layoutOf(mbRetry), unsigned(mbRetry | mbCancel));
  EXPECT_EQ(QtUi::layoutOf(mbCancel), unsigned(mbOK));
  EXPECT_EQ(QtUi::layoutOf(mbYes | mbHelp), unsigned(mbYes | mbNo | mbHelp));
}

TEST(QtUi, ProgressDialogRuns) {
  app();
  QtUi ui;
  auto p = ui.beginProgress(w("Сотрудники"), 100000);
  for (int i = 0; i <= 100000; i += 997) p->update(i);
  p.reset();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QtUi, QtSpeaksRussianWhileTheModuleBoxesKeepTheirCaptionsAndButtons) {
  QApplication& a = app();
  ASSERT_TRUE(installRussianTranslations(a)) << "Qt's Russian translations (qt6-translations-l10n) are missing";
  // Qt's own dialogs: their standard buttons are translated.
  QDialogButtonBox qtButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  EXPECT_EQ(qtButtons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Отмена"));
  EXPECT_EQ(QLocale().standaloneMonthName(5), QString::fromUtf8("май"));

  // The module's boxes are not.
  QtUi ui;
  SeenBox seen;
  pressWhenShown(seen, QMessageBox::No);
  EXPECT_EQ(ui.messageDlg(w("Подготовить файл с данными?"), MsgType::Confirmation, mbYes | mbNo | mbCancel, 0), idNo);
  EXPECT_EQ(seen.title, "Confirm");
  EXPECT_EQ(seen.buttonTexts, (QStringList{"&No", "&Yes", "Cancel"}));
  pressWhenShown(seen, QMessageBox::Ok);
  ui.message("REVO", w("Банк"));
  EXPECT_EQ(seen.buttonTexts, QStringList{"OK"});
}

TEST(QtUi, CancellableProgressHasACancelButtonThatAsksTheStepToStop) {
  app();
  QtUi ui;
  const auto cancelButton = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QProgressDialog*>(top)) return d->findChild<QPushButton*>();
    return static_cast<QPushButton*>(nullptr);
  };
  {
    auto plain = ui.beginProgress(w("Сотрудники"), 100);
    EXPECT_EQ(cancelButton(), nullptr);
  }
  auto p = ui.beginCancellableProgress(w("Подготовка отчёта"), 100);
  p->update(10);
  EXPECT_FALSE(p->cancelled());
  QPushButton* cancel = cancelButton();
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  EXPECT_TRUE(p->cancelled());
}
