/*
 * Implements the user interface for runs without a screen. Each message box goes to the error
 * stream as one UTF-8 line, questions get the fixed answers of answerFor, and progress objects
 * print the tenths of each step. A cancellable progress owns an interrupt catcher for as long as
 * it lives, and its destructor prints the closing line.
 */
#include "platform/ui/BatchUi.h"

#include <memory>
#include <ostream>

#include "platform/os/Interrupt.h"
#include "platform/text/CodePage.h"

namespace kebank::ui {

namespace {
// One box, one line: the line breaks of a message (CR LF, CR or LF, as the
// table engine's messages use them) become blanks.
std::string oneLine(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      // CR LF counts as one break, so it yields a single blank rather than two.
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

void BatchUi::message(const std::string& text, const std::string& caption) {
  err_ << text::cp1251ToUtf8(oneLine(caption)) << ": " << text::cp1251ToUtf8(oneLine(text)) << '\n' << std::flush;
}

int BatchUi::answerFor(unsigned buttons, Question question, const BatchAnswers& a) {
  // The rules are checked only when Yes is offered; any question without a rule of its own gets
  // Yes.
  if (buttons & mbYes) {
    const bool no = (question == Question::PrepareBankFile && a.noBankFile) ||
                    (question == Question::RepeatPayment && !a.allowRepeat) ||
                    (question == Question::ZeroAmounts && !a.allowZero) ||
                    (question == Question::NoBankChosen && !a.allowNoAccount);
    return no ? idNo : idYes;
  }
  if (buttons & mbOK) return idOK;
  // Without Yes or OK, Abort is chosen whenever Abort or Ignore is offered, then No, then Retry.
  if (buttons & (mbAbort | mbIgnore)) return idAbort;
  if (buttons & mbNo) return idNo;
  if (buttons & mbRetry) return idRetry;
  return idOK;
}

// The help context is ignored, and the caption comes from the message type.
int BatchUi::messageDlg(const std::string& text, MsgType type, unsigned buttons, int, Question question) {
  message(text, captionOf(type));
  return answerFor(buttons, question, answers_);
}

namespace {
class ProgressLine : public Progress {
 public:
  ProgressLine(std::ostream& err, std::string title, int64_t total, bool cancellable)
      : err_(err), title_(text::cp1251ToUtf8(title)), total_(total) {
    if (cancellable) interrupt_ = std::make_unique<os::InterruptCatcher>();
  }
  ~ProgressLine() override {
    // Cancellation is read when the object is destroyed, so a Ctrl+C that came after the last
    // update still ends the line with "прервано".
    err_ << title_ << ": " << (cancelled() ? text::cp1251ToUtf8(text::w("прервано")) : "100%") << '\n' << std::flush;
  }
  bool cancelled() const override { return interrupt_ && interrupt_->interrupted(); }
  // The line counts the step's own tenths from here; the step's name is not
  // printed, so that a script reads the same lines as before steps were named.
  void stage(const std::string&, int64_t total) override {
    // A new step restarts the count, so its tenths are printed again from 10%.
    total_ = total;
    lastTenth_ = 0;
  }
  void update(int64_t done) override {
    if (total_ <= 0) return;
    // With total 250, done 75 gives tenth 3, printed as "30%"; a call that repeats or goes back to
    // a tenth prints nothing.
    const int64_t tenth = done * 10 / total_;
    // Tenth 10 is never printed here, so "100%" appears only once, from the destructor.
    if (tenth <= lastTenth_ || tenth >= 10) return;
    lastTenth_ = tenth;
    err_ << title_ << ": " << tenth * 10 << "%" << '\n' << std::flush;
  }

 private:
  std::ostream& err_;
  std::string title_;
  int64_t total_;
  int64_t lastTenth_ = 0;
  std::unique_ptr<os::InterruptCatcher> interrupt_;
};
}  // namespace

std::unique_ptr<Progress> BatchUi::beginProgress(const std::string& title, int64_t total) {
  return std::make_unique<ProgressLine>(err_, title, total, false);
}

std::unique_ptr<Progress> BatchUi::beginCancellableProgress(const std::string& title, int64_t total) {
  return std::make_unique<ProgressLine>(err_, title, total, true);
}

}  // namespace kebank::ui
