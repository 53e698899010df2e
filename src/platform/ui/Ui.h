// The module's only way to talk to the user: message boxes and questions.
// Three implementations: Qt (real modal boxes), batch (one line on standard
// error per box, questions answered by rule) and scripted (tests).
// All texts passed in are Windows-1251; implementations convert at the edge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kebank::ui {

enum class MsgType { Warning, Error, Information, Confirmation, Custom };

// Button set, as a bit mask.
enum Button : unsigned {
  mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3,
  mbAbort = 1u << 4, mbRetry = 1u << 5, mbIgnore = 1u << 6, mbHelp = 1u << 7,
};

// The system's button identifiers, as returned by a message dialog.
enum ModalResult : int { idOK = 1, idCancel = 2, idAbort = 3, idRetry = 4, idIgnore = 5, idYes = 6, idNo = 7 };

// Which question is asked, so that batch mode can answer each by its rule
// and a box on screen can choose its default button.
enum class Question {
  General, PrepareBankFile, ViewerFailed, OpenInstructions,
  RepeatPayment,  // some employees are already in a file of the same month and half
  ZeroAmounts,    // every selected employee's amount is 0
  NoBankChosen,   // the account rule pays at a chosen bank, and no bank is chosen
};

// The buttons that a box of this button set shows:
// OK[+Cancel]; Abort+Retry+Ignore; Yes+No[+Cancel]; Retry+Cancel; OK.
// Help is added when asked for. Result: mask of Button values.
unsigned buttonLayout(unsigned buttons);

// True for a question whose Yes can pay people twice, replace a file,
// discard work or go on with a run that is most likely wrong: one Enter must
// not be enough to say Yes to it.
bool yesIsRisky(Question question);

// The ModalResult of the button that Enter presses in a box of this button
// set: No for a question whose Yes is risky, otherwise the first
// button of the layout (Yes, OK, Abort or Retry).
int defaultButtonOf(unsigned buttons, Question question);

// The ModalResult of the button that Escape presses: Cancel when the box
// has one, else No, else Abort (a box of Abort, Retry and Ignore), else OK.
int escapeButtonOf(unsigned buttons);

// The caption of a message dialog of this type (Windows-1251): "Предупреждение",
// "Ошибка", "Информация", "Подтверждение"; empty for a custom box.
std::string captionOf(MsgType type);

class Progress {
 public:
  virtual ~Progress() = default;
  // Reports done out of total; cheap to call often (implementations throttle).
  virtual void update(int64_t done) = 0;
  // A new step of the work begins: its name (Windows-1251) and its own total
  // (0 when it cannot be counted); done counts from 0 again. On screen the
  // progress shows at once, named, so that a step with nothing to count
  // (tables read from a cold disk) is not a blank wait; in batch mode a step
  // adds no line of its own. A progress that shows nothing ignores it.
  virtual void stage(const std::string& name, int64_t total) {
    (void)name;
    (void)total;
  }
  // True once the user asked to stop (the Cancel button, Ctrl+C in batch
  // mode); only a cancellable progress ever says so.
  virtual bool cancelled() const { return false; }
};

class Ui {
 public:
  virtual ~Ui() = default;
  // Plain message box with an OK button.
  virtual void message(const std::string& text, const std::string& caption) = 0;
  // Skinned message dialog: returns the ModalResult of the button pressed.
  virtual int messageDlg(const std::string& text, MsgType type, unsigned buttons, int helpContext,
                         Question question = Question::General) = 0;
  // Progress of a long step; the returned object ends the progress when destroyed.
  virtual std::unique_ptr<Progress> beginProgress(const std::string& title, int64_t total) = 0;
  // The same with a way to stop: a Cancel button on screen, Ctrl+C in batch
  // mode. The step polls cancelled() and ends cleanly when it turns true.
  virtual std::unique_ptr<Progress> beginCancellableProgress(const std::string& title, int64_t total) {
    return beginProgress(title, total);
  }
  // True when no window may open (batch mode, tests).
  virtual bool isBatch() const = 0;
};

}  // namespace kebank::ui
