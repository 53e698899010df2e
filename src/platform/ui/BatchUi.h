// The user interface of a run without a screen: every message box becomes
// one line "caption: text" (UTF-8) on standard error, questions are answered
// by rule, and long steps show a progress line.
#pragma once

#include <iosfwd>

#include "platform/ui/Ui.h"

namespace kebank::ui {

// How batch mode answers the questions that have a rule of their own.
struct BatchAnswers {
  bool noBankFile = false;   // No to preparing the bank file
  bool allowRepeat = false;  // Yes to paying already paid employees again (else No)
  bool allowZero = false;    // Yes to a register whose every amount is 0 (else No)
  bool allowNoAccount = false;  // Yes to an account rule with no bank chosen (else No)
};

class BatchUi : public Ui {
 public:
  // noBankFile: answer No to the question whether to prepare the bank file.
  explicit BatchUi(std::ostream& err, bool noBankFile = false) : err_(err), answers_{noBankFile} {}
  BatchUi(std::ostream& err, const BatchAnswers& answers) : err_(err), answers_(answers) {}

  void message(const std::string& text, const std::string& caption) override;
  // Yes when Yes is offered (No for the bank-file question under noBankFile,
  // and for a repeated payment, a register of zero amounts or an account rule
  // with no bank chosen unless allowed),
  // otherwise OK when offered, otherwise the first button of the layout.
  int messageDlg(const std::string& text, MsgType type, unsigned buttons, int helpContext,
                 Question question = Question::General) override;
  // Prints "title: N%" at every tenth of the way (of each step, steps
  // themselves unnamed) and "title: 100%" at the end.
  std::unique_ptr<Progress> beginProgress(const std::string& title, int64_t total) override;
  // The same; while it lasts Ctrl+C asks the step to stop, and the progress
  // line then ends "title: прервано".
  std::unique_ptr<Progress> beginCancellableProgress(const std::string& title, int64_t total) override;
  bool isBatch() const override { return true; }

  // The answer batch mode gives, without showing anything.
  static int answerFor(unsigned buttons, Question question, const BatchAnswers& answers);

 private:
  std::ostream& err_;
  BatchAnswers answers_;
};

}  // namespace kebank::ui
