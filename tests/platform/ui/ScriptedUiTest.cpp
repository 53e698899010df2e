/*
 * Checks the scripted user interface, which records every box and progress it is shown and answers
 * from a script instead of a clerk. A question is answered first from the queue of answers, then
 * by the answer set for its Question, then by the default answer. Each recorded box keeps its
 * caption, buttons, help context, and the buttons Enter and Escape would press on screen. Each
 * progress keeps its total, updates, step names and whether its handle has ended.
 */
#include "platform/ui/ScriptedUi.h"

#include <gtest/gtest.h>

#include "platform/text/CodePage.h"

using namespace kebank::ui;
using kebank::text::w;

TEST(ScriptedUi, RecordsAndAnswersFromQueueThenQuestionThenDefault) {
  ScriptedUi ui;
  // Queued answers come before the per-question one: q1 gets idNo although PrepareBankFile is set
  // to idCancel, and only q2 gets idCancel.
  ui.queueAnswer(idNo);
  ui.answer(Question::PrepareBankFile, idCancel);
  ui.message("REVO", "Bank");
  EXPECT_EQ(ui.messageDlg("q1", MsgType::Confirmation, mbYes | mbNo, 0, Question::PrepareBankFile), idNo);
  EXPECT_EQ(ui.messageDlg("q2", MsgType::Confirmation, mbYes | mbNo, 0, Question::PrepareBankFile), idCancel);
  // No queued or per-question answer applies, so the default answers: Yes here and OK for the
  // warning below, until setDefaultAnswer changes it.
  EXPECT_EQ(ui.messageDlg("q3", MsgType::Confirmation, mbYes | mbNo | mbCancel, 0), idYes);
  EXPECT_EQ(ui.messageDlg("w", MsgType::Warning, mbOK, 5), idOK);
  ui.setDefaultAnswer(idNo);
  EXPECT_EQ(ui.messageDlg("q4", MsgType::Confirmation, mbYes | mbNo, 0), idNo);

  // There are six entries because the plain message counts as a shown box. It is recorded with the
  // caption it was given, while dialogs get the caption of their type.
  ASSERT_EQ(ui.shown().size(), 6u);
  EXPECT_EQ(ui.shown()[0].kind, ScriptedUi::Shown::Kind::Message);
  EXPECT_EQ(ui.shown()[0].caption, "Bank");
  EXPECT_EQ(ui.shown()[1].caption, w("Подтверждение"));
  EXPECT_EQ(ui.shown()[1].question, Question::PrepareBankFile);
  EXPECT_EQ(ui.shown()[4].caption, w("Предупреждение"));
  EXPECT_EQ(ui.shown()[4].helpContext, 5);
  EXPECT_EQ(ui.shown()[4].buttons, unsigned(mbOK));
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"REVO", "q1", "q2", "q3", "w", "q4"}));
}

// What Enter and Escape would have pressed on screen, whatever the script
// answered: No for a question whose Yes can pay twice or go on with a
// register of zeros.
TEST(ScriptedUi, RecordsTheButtonsOfEnterAndEscape) {
  struct Case { Question q; unsigned buttons; MsgType type; int enter, escape; const char* caption; };
  // mbIgnore alone is laid out as Abort, Retry and Ignore, so Enter and Escape both press Abort.
  // mbRetry alone gets Retry and Cancel, so Escape presses Cancel. Custom boxes get an empty
  // caption.
  const Case cases[] = {
      {Question::RepeatPayment, mbYes | mbNo, MsgType::Confirmation, idNo, idNo, "Подтверждение"},
      {Question::ZeroAmounts, mbYes | mbNo, MsgType::Warning, idNo, idNo, "Предупреждение"},
      {Question::NoBankChosen, mbYes | mbNo, MsgType::Warning, idNo, idNo, "Предупреждение"},
      {Question::PrepareBankFile, mbYes | mbNo, MsgType::Confirmation, idYes, idNo, "Подтверждение"},
      {Question::OpenInstructions, mbYes | mbNo, MsgType::Confirmation, idYes, idNo, "Подтверждение"},
      {Question::ViewerFailed, mbYes | mbNo | mbCancel, MsgType::Confirmation, idYes, idCancel, "Подтверждение"},
      {Question::General, mbOK, MsgType::Error, idOK, idOK, "Ошибка"},
      {Question::General, mbOK | mbCancel, MsgType::Information, idOK, idCancel, "Информация"},
      {Question::General, mbIgnore, MsgType::Custom, idAbort, idAbort, ""},
      {Question::General, mbRetry, MsgType::Warning, idRetry, idCancel, "Предупреждение"},
  };
  for (const auto& c : cases) {
    ScriptedUi ui;
    // A default of Cancel differs from most of the expected Enter buttons, so a match shows the
    // recorded buttons do not come from the answer given.
    ui.setDefaultAnswer(idCancel);
    ui.messageDlg("?", c.type, c.buttons, 0, c.q);
    const auto& box = ui.shown().back();
    EXPECT_EQ(box.defaultButton, c.enter) << static_cast<int>(c.q) << ' ' << c.buttons;
    EXPECT_EQ(box.escapeButton, c.escape) << static_cast<int>(c.q) << ' ' << c.buttons;
    EXPECT_EQ(box.caption, w(c.caption));
  }
}

TEST(ScriptedUi, RecordsProgress) {
  ScriptedUi ui;
  {
    auto p = ui.beginProgress("pass", 3);
    p->update(1);
    p->update(3);
    // The record stays open while its handle lives; ended turns true only when the handle is
    // destroyed at the end of this block.
    EXPECT_FALSE(ui.progress()[0].ended);
  }
  ASSERT_EQ(ui.progress().size(), 1u);
  EXPECT_EQ(ui.progress()[0].total, 3);
  EXPECT_EQ(ui.progress()[0].updates, (std::vector<int64_t>{1, 3}));
  EXPECT_TRUE(ui.progress()[0].ended);
}

// Cancel is pressed in the progress of the title asked for only, and the
// names of its steps are kept.
TEST(ScriptedUi, CancelsTheProgressOfOneTitleAndRecordsItsSteps) {
  ScriptedUi ui;
  // Cancel is pressed once the progress titled "report" reaches 2: update(1) leaves it running and
  // update(2) cancels it. The "check" progress, under another title, is not cancelled.
  ui.cancelProgressAt(2, "report");
  auto check = ui.beginCancellableProgress("check", 5);
  check->stage("index", 0);
  check->stage("employees", 5);
  check->update(3);
  EXPECT_FALSE(check->cancelled());
  auto report = ui.beginCancellableProgress("report", 5);
  report->update(1);
  EXPECT_FALSE(report->cancelled());
  report->update(2);
  EXPECT_TRUE(report->cancelled());
  // Steps are recorded per progress, in the order stage was called; a progress with no stage call
  // keeps an empty list.
  EXPECT_EQ(ui.progress()[0].stages, (std::vector<std::string>{"index", "employees"}));
  EXPECT_TRUE(ui.progress()[1].stages.empty());
}
