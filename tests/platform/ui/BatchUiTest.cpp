/*
 * Checks the batch user interface, which writes each box and each progress tenth as one line on
 * the stream it is given, and answers questions by fixed rules instead of waiting for a clerk. A
 * box prints as "caption: text", with the caption chosen by its message type. A question gets the
 * first button of its layout unless a constructor flag says otherwise. A progress handle prints
 * each new tenth and, when destroyed, ends with 100% or "прервано". A cancellable one turns SIGINT
 * into a stop request only while it lives.
 */
#include "platform/ui/BatchUi.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <sstream>

#include "platform/text/CodePage.h"

using namespace kebank::ui;
using kebank::text::w;

TEST(BatchUi, EveryBoxIsOneUtf8LineOnStandardError) {
  std::ostringstream err;
  BatchUi ui(err);
  // The caption comes first, so this prints "Банк: REVO".
  ui.message("REVO", w("Банк"));
  EXPECT_EQ(ui.messageDlg(w("Подготовить файл с данными?"), MsgType::Confirmation, mbYes | mbNo, 0,
                          Question::PrepareBankFile),
            idYes);
  EXPECT_EQ(ui.messageDlg(w("Нет данных"), MsgType::Warning, mbOK, 0), idOK);
  // Each "\r", "\r\n" and "\n" becomes one space, so a text of several lines stays on one line:
  // "a\r\nb" prints as "a b".
  ui.messageDlg("Unable to open table.\rFile: a\r\nb\nc", MsgType::Error, mbOK, 0);
  EXPECT_EQ(err.str(),
            "Банк: REVO\nПодтверждение: Подготовить файл с данными?\nПредупреждение: Нет данных\n"
            "Ошибка: Unable to open table. File: a b c\n");
  ui.messageDlg(w("Файл заменяется"), MsgType::Information, mbOK, 0);
  EXPECT_TRUE(err.str().ends_with("\nИнформация: Файл заменяется\n")) << err.str();
  EXPECT_TRUE(ui.isBatch());
}

TEST(BatchUi, AnswersByRule) {
  // noFile is the second constructor argument. It turns the answer to PrepareBankFile into No, but
  // leaves ViewerFailed and General questions at their first button (Abort for Abort|Retry|Ignore,
  // Retry for Retry|Cancel).
  struct Case { unsigned buttons; Question q; bool noFile; int expected; };
  const Case cases[] = {
      {mbYes | mbNo, Question::PrepareBankFile, false, idYes},
      {mbYes | mbNo, Question::PrepareBankFile, true, idNo},
      {mbYes | mbNo | mbCancel, Question::ViewerFailed, true, idYes},
      {mbYes | mbNo, Question::General, true, idYes},
      {mbOK, Question::General, true, idOK},
      {mbOK | mbCancel, Question::General, false, idOK},
      {mbAbort | mbRetry | mbIgnore, Question::General, false, idAbort},
      {mbRetry | mbCancel, Question::General, false, idRetry},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    BatchUi ui(err, c.noFile);
    EXPECT_EQ(ui.messageDlg("t", MsgType::Confirmation, c.buttons, 0, c.q), c.expected) << c.buttons;
  }
  // Paying again, a register of zero amounts and an account rule with no
  // bank chosen: No unless allowed, each by its own option.
  struct Allow { Question q; BatchAnswers answers; int expected; };
  // The second, third and fourth flags of BatchAnswers allow RepeatPayment, ZeroAmounts and
  // NoBankChosen in turn. A flag set for another question leaves the answer at No, as {false,
  // true, true, false} shows for NoBankChosen.
  const Allow allows[] = {
      {Question::RepeatPayment, {}, idNo},          {Question::RepeatPayment, {false, true, false}, idYes},
      {Question::RepeatPayment, {false, false, true}, idNo},
      {Question::ZeroAmounts, {}, idNo},            {Question::ZeroAmounts, {false, false, true}, idYes},
      {Question::ZeroAmounts, {false, true, false}, idNo},
      {Question::NoBankChosen, {}, idNo},           {Question::NoBankChosen, {false, false, false, true}, idYes},
      {Question::NoBankChosen, {false, true, true, false}, idNo},
  };
  for (const auto& a : allows) {
    std::ostringstream err;
    BatchUi ui(err, a.answers);
    EXPECT_EQ(ui.messageDlg("t", MsgType::Warning, mbYes | mbNo, 0, a.q), a.expected);
    EXPECT_EQ(err.str(), "Предупреждение: t\n");  // the message line is printed either way
  }
}

TEST(BatchUi, ProgressLineEveryTenth) {
  std::ostringstream err;
  BatchUi ui(err);
  {
    auto p = ui.beginProgress(w("Сотрудники"), 1000);
    // Update 0 prints nothing, and 1000 of 1000 gives the single 100% line, so ten lines come out;
    // destroying the handle adds no second 100%.
    for (int i = 0; i <= 1000; ++i) p->update(i);
  }
  std::string expected;
  for (int pct = 10; pct <= 90; pct += 10) expected += "Сотрудники: " + std::to_string(pct) + "%\n";
  expected += "Сотрудники: 100%\n";
  EXPECT_EQ(err.str(), expected);
}

// A named step prints no line of its own: the lines are the same as when
// the work had no steps, each step counting its own tenths.
TEST(BatchUi, StepsAddNoLineAndCountTheirOwnTenths) {
  std::ostringstream err;
  BatchUi ui(err);
  {
    auto p = ui.beginCancellableProgress(w("Проверка перед отправкой"), 20);
    p->stage(w("Проверка индекса spis_fio.ntx (1 из 1)"), 0);
    p->update(1);
    // With a step total of 20, update(2) is the first tenth (2 of 20 = 10%) and update(20) the
    // last. The earlier step, whose total is 0, printed no line for its update(1).
    p->stage(w("Расчёт сумм и проверка сотрудников"), 20);
    for (int i = 1; i <= 20; ++i) p->update(i);
  }
  std::string expected;
  for (int pct = 10; pct <= 90; pct += 10) expected += "Проверка перед отправкой: " + std::to_string(pct) + "%\n";
  expected += "Проверка перед отправкой: 100%\n";
  EXPECT_EQ(err.str(), expected);
}

#ifndef _WIN32  // POSIX signals
// Ctrl+C while a cancellable step runs asks it to stop instead of killing the
// run; before and after that step Ctrl+C has its usual effect.
TEST(BatchUi, CtrlCStopsACancellableStepOnly) {
  std::ostringstream err;
  BatchUi ui(err);
  struct sigaction before {};
  // Saves the SIGINT disposition so the end of the test can compare it with the one restored.
  sigaction(SIGINT, nullptr, &before);
  {
    // A plain progress that is never updated still prints its 100% line when destroyed, as the
    // expected output shows.
    auto plain = ui.beginProgress(w("Сотрудники"), 10);
    EXPECT_FALSE(plain->cancelled());
  }
  {
    auto p = ui.beginCancellableProgress(w("Подготовка отчёта"), 10);
    p->update(3);
    EXPECT_FALSE(p->cancelled());
    ASSERT_EQ(raise(SIGINT), 0);  // caught: the test goes on
    EXPECT_TRUE(p->cancelled());
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "the usual handling is back";
  // The cancelled step ends with "прервано" in place of 100%, after its last tenth (3 of 10 =
  // 30%).
  EXPECT_EQ(err.str(), "Сотрудники: 100%\nПодготовка отчёта: 30%\nПодготовка отчёта: прервано\n");

  auto again = ui.beginCancellableProgress(w("Подготовка отчёта"), 10);
  EXPECT_FALSE(again->cancelled()) << "a new step starts without the old request";
}
#endif
