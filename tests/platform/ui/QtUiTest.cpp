#include "platform/ui/QtUi.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QMessageBox>
#include <QProgressDialog>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <functional>
#include <utility>

#include "platform/text/CodePage.h"
#include "../../dialog/QtTestApp.h"

using namespace kebank::ui;
using kebank::text::w;

namespace {

// Destroyed when the tests end, before Qt's own globals are gone.
QApplication& app() { return kebank::dialog::testing::qtApp(); }

struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::WindowModality modality = Qt::NonModal;
  QStringList buttonTexts;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton, escapeButton = QMessageBox::NoButton;
};

// When the next modal box appears, records it and acts on it.
void whenShown(SeenBox& seen, std::function<void(QMessageBox&)> act) {
  QTimer::singleShot(0, [&seen, act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      whenShown(seen, act);  // not shown yet: try again on the next turn
      return;
    }
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->windowModality(), {},
            box->standardButton(box->defaultButton()), box->standardButton(box->escapeButton())};
    for (QAbstractButton* b : box->buttons()) seen.buttonTexts << b->text();
    seen.buttonTexts.sort();
    act(*box);
  });
}

// ... and presses one of its buttons.
void pressWhenShown(SeenBox& seen, QMessageBox::StandardButton press) {
  whenShown(seen, [press](QMessageBox& box) { box.button(press)->click(); });
}

// ... and presses a key, as the clerk does: on the widget that has the focus.
void keyWhenShown(SeenBox& seen, Qt::Key key) {
  whenShown(seen, [key](QMessageBox& box) {
    QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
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
      {MsgType::Confirmation, mbYes | mbNo, QMessageBox::No, "Подтверждение", QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No, idNo},
      {MsgType::Confirmation, mbYes | mbNo | mbCancel, QMessageBox::Cancel, "Подтверждение", QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, idCancel},
      {MsgType::Warning, mbOK, QMessageBox::Ok, "Предупреждение", QMessageBox::Warning, QMessageBox::Ok, idOK},
      {MsgType::Error, mbOK | mbCancel, QMessageBox::Ok, "Ошибка", QMessageBox::Critical,
       QMessageBox::Ok | QMessageBox::Cancel, idOK},
      {MsgType::Information, mbIgnore, QMessageBox::Retry, "Информация", QMessageBox::Information,
       QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, idRetry},
      {MsgType::Custom, 0, QMessageBox::Ok, "", QMessageBox::NoIcon, QMessageBox::Ok, idOK},
  };
  for (const auto& c : cases) {
    QtUi ui;
    SeenBox seen;
    pressWhenShown(seen, c.press);
    EXPECT_EQ(ui.messageDlg(w("Подготовить файл с данными?"), c.type, c.buttons, 0), c.result) << c.title;
    EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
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

TEST(QtUi, QtAndTheModuleBoxesSpeakRussian) {
  QApplication& a = app();
  ASSERT_TRUE(installRussianTranslations(a)) << "Qt's Russian translations (qt6-translations-l10n) are missing";
  // Qt's own dialogs: their standard buttons are translated.
  QDialogButtonBox qtButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  EXPECT_EQ(qtButtons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Отмена"));
  EXPECT_EQ(QLocale().standaloneMonthName(5), QString::fromUtf8("май"));

  // The module's boxes have their own Russian captions and buttons, with Alt
  // shortcuts where a letter can carry one.
  QtUi ui;
  SeenBox seen;
  pressWhenShown(seen, QMessageBox::No);
  EXPECT_EQ(ui.messageDlg(w("Подготовить файл с данными?"), MsgType::Confirmation, mbYes | mbNo | mbCancel, 0), idNo);
  EXPECT_EQ(seen.title, QString::fromUtf8("Подтверждение"));
  EXPECT_EQ(seen.buttonTexts, (QStringList{QString::fromUtf8("&Да"), QString::fromUtf8("&Нет"),
                                           QString::fromUtf8("Отмена")}));
  pressWhenShown(seen, QMessageBox::Abort);
  EXPECT_EQ(ui.messageDlg("?", MsgType::Error, mbAbort | mbHelp, 0), idAbort);
  EXPECT_EQ(seen.title, QString::fromUtf8("Ошибка"));
  EXPECT_EQ(seen.buttonTexts, (QStringList{QString::fromUtf8("&Повторить"), QString::fromUtf8("&Справка"),
                                           QString::fromUtf8("П&рервать"), QString::fromUtf8("Пр&опустить")}));
  for (const auto& [type, caption] : {std::pair{MsgType::Warning, "Предупреждение"},
                                      std::pair{MsgType::Information, "Информация"}}) {
    pressWhenShown(seen, QMessageBox::Ok);
    EXPECT_EQ(ui.messageDlg("!", type, mbOK, 0), idOK);
    EXPECT_EQ(seen.title, QString::fromUtf8(caption));
    EXPECT_EQ(seen.buttonTexts, QStringList{QString::fromUtf8("ОК")});
  }
  pressWhenShown(seen, QMessageBox::Ok);
  ui.message("REVO", w("Банк"));
  EXPECT_EQ(seen.buttonTexts, QStringList{QString::fromUtf8("ОК")});
}

// One Enter must not pay people twice: a question whose Yes is risky has No
// as its default button; Escape answers No (Cancel when the box has one) in
// every question, and the others keep Yes as their default.
TEST(QtUi, EnterAndEscapeOnQuestions) {
  app();
  struct Case {
    Question question; unsigned buttons; Qt::Key key;
    QMessageBox::StandardButton defaultButton, escapeButton; int result;
  };
  const Case cases[] = {
      {Question::RepeatPayment, mbYes | mbNo, Qt::Key_Return, QMessageBox::No, QMessageBox::No, idNo},
      {Question::RepeatPayment, mbYes | mbNo, Qt::Key_Enter, QMessageBox::No, QMessageBox::No, idNo},
      {Question::RepeatPayment, mbYes | mbNo, Qt::Key_Escape, QMessageBox::No, QMessageBox::No, idNo},
      {Question::ZeroAmounts, mbYes | mbNo, Qt::Key_Return, QMessageBox::No, QMessageBox::No, idNo},
      {Question::ZeroAmounts, mbYes | mbNo, Qt::Key_Escape, QMessageBox::No, QMessageBox::No, idNo},
      {Question::NoBankChosen, mbYes | mbNo, Qt::Key_Escape, QMessageBox::No, QMessageBox::No, idNo},
      {Question::PrepareBankFile, mbYes | mbNo, Qt::Key_Return, QMessageBox::Yes, QMessageBox::No, idYes},
      {Question::PrepareBankFile, mbYes | mbNo, Qt::Key_Escape, QMessageBox::Yes, QMessageBox::No, idNo},
      {Question::ViewerFailed, mbYes | mbNo | mbCancel, Qt::Key_Escape, QMessageBox::Yes, QMessageBox::Cancel,
       idCancel},
      {Question::General, mbOK | mbCancel, Qt::Key_Return, QMessageBox::Ok, QMessageBox::Cancel, idOK},
      {Question::General, mbOK, Qt::Key_Escape, QMessageBox::Ok, QMessageBox::Ok, idOK},
  };
  for (const auto& c : cases) {
    QtUi ui;
    SeenBox seen;
    keyWhenShown(seen, c.key);
    const std::string label = std::to_string(static_cast<int>(c.question)) + " key " + std::to_string(c.key);
    EXPECT_EQ(ui.messageDlg(w("Сформировать ещё раз?"), MsgType::Confirmation, c.buttons, 0, c.question), c.result)
        << label;
    EXPECT_EQ(seen.defaultButton, c.defaultButton) << label;
    EXPECT_EQ(seen.escapeButton, c.escapeButton) << label;
  }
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

// A named step shows the progress at once, before anything is counted (the
// step may read tables for seconds first), with the step under the title, a
// busy bar while the step cannot be counted, and "Отмена".
TEST(QtUi, ANamedStepShowsTheProgressAtOnceWithItsName) {
  app();
  QtUi ui;
  auto p = ui.beginCancellableProgress(w("Проверка перед отправкой"), 100000);
  QProgressDialog* dialog = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QProgressDialog*>(top)) dialog = d;
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isVisible()) << "a step that names nothing waits as before";

  p->stage(w("Проверка индекса spis_fio.ntx (1 из 3)"), 0);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), dialog);
  EXPECT_EQ(dialog->labelText(), QString::fromUtf8("Проверка перед отправкой\nПроверка индекса spis_fio.ntx (1 из 3)"));
  EXPECT_EQ(dialog->maximum(), 0);
  auto* cancel = dialog->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QString::fromUtf8("Отмена"));

  p->stage(w("Расчёт сумм и проверка сотрудников"), 2000);
  p->update(500);
  EXPECT_EQ(dialog->value(), 250);
  EXPECT_FALSE(p->cancelled());
  // A click on "Отмена" waiting in the queue is taken at the next update,
  // even one that does not move the bar.
  const QPointF at(cancel->width() / 2.0, cancel->height() / 2.0);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(cancel, new QMouseEvent(type, at, cancel->mapToGlobal(at), Qt::LeftButton,
                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
  QThread::msleep(100);
  p->update(500);
  EXPECT_TRUE(p->cancelled());
  p.reset();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
