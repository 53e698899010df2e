#include "platform/ui/ScriptedUi.h"

#include <gtest/gtest.h>

using namespace kebank::ui;

TEST(ScriptedUi, RecordsAndAnswersFromQueueThenQuestionThenDefault) {
  ScriptedUi ui;
  ui.queueAnswer(idNo);
  ui.answer(Question::PrepareBankFile, idCancel);
  ui.message("REVO", "Bank");
  EXPECT_EQ(ui.messageDlg("q1", MsgType::Confirmation, mbYes | mbNo, 0, Question::PrepareBankFile), idNo);
  EXPECT_EQ(ui.messageDlg("q2", MsgType::Confirmation, mbYes | mbNo, 0, Question::PrepareBankFile), idCancel);
  EXPECT_EQ(ui.messageDlg("q3", MsgType::Confirmation, mbYes | mbNo | mbCancel, 0), idYes);
  EXPECT_EQ(ui.messageDlg("w", MsgType::Warning, mbOK, 5), idOK);
  ui.setDefaultAnswer(idNo);
  EXPECT_EQ(ui.messageDlg("q4", MsgType::Confirmation, mbYes | mbNo, 0), idNo);

  ASSERT_EQ(ui.shown().size(), 6u);
  EXPECT_EQ(ui.shown()[0].kind, ScriptedUi::Shown::Kind::Message);
  EXPECT_EQ(ui.shown()[0].caption, "Bank");
  EXPECT_EQ(ui.shown()[1].caption, "Confirm");
  EXPECT_EQ(ui.shown()[1].question, Question::PrepareBankFile);
  EXPECT_EQ(ui.shown()[4].caption, "Warning");
  EXPECT_EQ(ui.shown()[4].helpContext, 5);
  EXPECT_EQ(ui.shown()[4].buttons, unsigned(mbOK));
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"REVO", "q1", "q2", "q3", "w", "q4"}));
}

TEST(ScriptedUi, RecordsProgress) {
  ScriptedUi ui;
  {
    auto p = ui.beginProgress("pass", 3);
    p->update(1);
    p->update(3);
    EXPECT_FALSE(ui.progress()[0].ended);
  }
  ASSERT_EQ(ui.progress().size(), 1u);
  EXPECT_EQ(ui.progress()[0].total, 3);
  EXPECT_EQ(ui.progress()[0].updates, (std::vector<int64_t>{1, 3}));
  EXPECT_TRUE(ui.progress()[0].ended);
}
