// A user interface for tests: opens no window, records every message and
// question, and answers questions from a script (in order, or by question)
// or else with a default answer.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Ui.h"

namespace kebank::ui {

class ScriptedUi : public Ui {
 public:
  struct Shown {
    enum class Kind { Message, Dialog } kind = Kind::Message;
    std::string caption;  // message(): the caption; messageDlg(): the type's caption (captionOf)
    std::string text;     // Windows-1251, as passed in
    MsgType type = MsgType::Information;
    unsigned buttons = mbOK;
    int helpContext = 0;
    Question question = Question::General;
    int answer = idOK;  // what the box returned
    int defaultButton = idOK;  // what Enter would have pressed on screen
    int escapeButton = idOK;   // what Escape would have pressed on screen
  };
  struct ProgressRecord {
    std::string title;
    int64_t total = 0;
    std::vector<int64_t> updates;
    std::vector<std::string> stages;  // the names of its steps, in order
    bool ended = false;
    bool cancellable = false;
  };

  // Answer for the next messageDlg, whatever it asks; used before byQuestion.
  void queueAnswer(int modalResult) { queue_.push_back(modalResult); }
  // Answer for every messageDlg of this question (after the queue is empty).
  void answer(Question q, int modalResult) { byQuestion_[q] = modalResult; }
  // Answer when nothing else applies: Yes when Yes is offered, else OK.
  void setDefaultAnswer(int modalResult) { defaultAnswer_ = modalResult; }
  // A cancellable progress reports cancelled once it has been updated with
  // done >= this many (the user pressing Cancel there); 0: never. With a
  // title, only the progress of that title (Windows-1251) is cancelled.
  void cancelProgressAt(int64_t done, std::string title = {}) {
    cancelAt_ = done;
    cancelTitle_ = std::move(title);
  }
  // Stands for a run on screen (isBatch() false), which takes the paths
  // that windows take; a scripted interface is batch-like by default.
  void setOnScreen(bool onScreen) { onScreen_ = onScreen; }

  const std::vector<Shown>& shown() const { return shown_; }
  const std::vector<ProgressRecord>& progress() const { return progress_; }
  // Texts of every box shown, in order (message and messageDlg alike).
  std::vector<std::string> texts() const;
  void clear() { shown_.clear(); progress_.clear(); }

  void message(const std::string& text, const std::string& caption) override;
  int messageDlg(const std::string& text, MsgType type, unsigned buttons, int helpContext,
                 Question question = Question::General) override;
  std::unique_ptr<Progress> beginProgress(const std::string& title, int64_t total) override;
  std::unique_ptr<Progress> beginCancellableProgress(const std::string& title, int64_t total) override;
  bool isBatch() const override { return !onScreen_; }

 private:
  std::vector<Shown> shown_;
  std::vector<ProgressRecord> progress_;
  std::deque<int> queue_;
  std::map<Question, int> byQuestion_;
  int defaultAnswer_ = 0;  // 0: Yes when offered, else OK
  int64_t cancelAt_ = 0;
  std::string cancelTitle_;
  bool onScreen_ = false;
};

}  // namespace kebank::ui
