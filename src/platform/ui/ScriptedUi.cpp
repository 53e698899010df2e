/*
 * Records boxes and progress for tests instead of showing them. messageDlg takes its answer from
 * the queue, then the per-question map, then the set default, and stores it with the Enter and
 * Escape buttons a screen would use. Each progress object writes its updates and stage names into
 * its own entry of the shared record list, and marks that entry ended when destroyed.
 */
#include "platform/ui/ScriptedUi.h"

namespace kebank::ui {

std::vector<std::string> ScriptedUi::texts() const {
  std::vector<std::string> out;
  for (const auto& s : shown_) out.push_back(s.text);
  return out;
}

void ScriptedUi::message(const std::string& text, const std::string& caption) {
  Shown s;
  s.kind = Shown::Kind::Message;
  s.caption = caption;
  s.text = text;
  shown_.push_back(std::move(s));
}

int ScriptedUi::messageDlg(const std::string& text, MsgType type, unsigned buttons, int helpContext,
                           Question question) {
  int result;
  // The queue comes first, and each queued answer is used once, whatever the question.
  if (!queue_.empty()) {
    result = queue_.front();
    queue_.pop_front();
  } else if (auto it = byQuestion_.find(question); it != byQuestion_.end()) {
    result = it->second;
  } else if (defaultAnswer_ != 0) {
    result = defaultAnswer_;
  } else {
    // With no script at all, the answer is Yes when the raw button set includes Yes, else OK
    // whatever the set offers.
    result = (buttons & mbYes) ? idYes : idOK;
  }
  Shown s;
  s.kind = Shown::Kind::Dialog;
  s.caption = captionOf(type);
  s.text = text;
  s.type = type;
  s.buttons = buttons;
  s.helpContext = helpContext;
  s.question = question;
  s.answer = result;
  // Both come from the same functions the Qt box uses, applied to the buttons as passed.
  s.defaultButton = defaultButtonOf(buttons, question);
  s.escapeButton = escapeButtonOf(buttons);
  shown_.push_back(std::move(s));
  return result;
}

namespace {
class RecordingProgress : public Progress {
 public:
  RecordingProgress(std::vector<ScriptedUi::ProgressRecord>& all, size_t index, int64_t cancelAt)
      : all_(all), index_(index), cancelAt_(cancelAt) {}
  // The record may be gone when the test cleared the list meanwhile.
  ~RecordingProgress() override {
    if (index_ < all_.size()) all_[index_].ended = true;
  }
  void update(int64_t done) override {
    if (index_ < all_.size()) all_[index_].updates.push_back(done);
    // A cancelAt_ of 0 never cancels, and once set, cancelled_ stays true.
    if (cancelAt_ > 0 && done >= cancelAt_) cancelled_ = true;
  }
  void stage(const std::string& name, int64_t) override {
    if (index_ < all_.size()) all_[index_].stages.push_back(name);
  }
  bool cancelled() const override { return cancelled_; }

 private:
  std::vector<ScriptedUi::ProgressRecord>& all_;
  // An index rather than a pointer, because a later beginProgress may reallocate the vector.
  size_t index_;
  int64_t cancelAt_;
  bool cancelled_ = false;
};
}  // namespace

std::unique_ptr<Progress> ScriptedUi::beginProgress(const std::string& title, int64_t total) {
  progress_.push_back({title, total, {}, {}, false, false});
  return std::make_unique<RecordingProgress>(progress_, progress_.size() - 1, 0);
}

std::unique_ptr<Progress> ScriptedUi::beginCancellableProgress(const std::string& title, int64_t total) {
  progress_.push_back({title, total, {}, {}, false, true});
  // An empty title lets every cancellable progress be cancelled.
  const bool mayCancel = cancelTitle_.empty() || cancelTitle_ == title;
  return std::make_unique<RecordingProgress>(progress_, progress_.size() - 1, mayCancel ? cancelAt_ : 0);
}

}  // namespace kebank::ui
