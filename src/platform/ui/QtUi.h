// The user interface on screen: modal message boxes owned by the
// application (the module's other windows are disabled while one is shown)
// and a modal progress dialog for long steps.
#pragma once

#include <QMessageBox>
#include <functional>

#include "platform/ui/Ui.h"

class QMessageBox;
class QCoreApplication;

namespace kebank::ui {

// Makes Qt's own windows speak Russian: loads Qt's Russian translations
// (qt_ru: the folder choice, print and page setup dialogs, the standard
// buttons) from Qt's translations directory, and makes Russian the default
// locale (month and day names of the calendars). False when the
// translations are not installed; the windows then stay in English.
bool installRussianTranslations(QCoreApplication& app);

class QtUi : public Ui {
 public:
  // Opens the help topic of a context; pressing Help in a box calls it and
  // the box stays open. Without a handler the Help button does nothing.
  void setHelpHandler(std::function<void(int helpContext)> handler) { help_ = std::move(handler); }

  void message(const std::string& text, const std::string& caption) override;
  int messageDlg(const std::string& text, MsgType type, unsigned buttons, int helpContext,
                 Question question = Question::General) override;
  std::unique_ptr<Progress> beginProgress(const std::string& title, int64_t total) override;
  // With a Cancel button ("Отмена" under Qt's Russian translations).
  std::unique_ptr<Progress> beginCancellableProgress(const std::string& title, int64_t total) override;
  bool isBatch() const override { return false; }

  // The buttons that a box of this button set shows (buttonLayout).
  static unsigned layoutOf(unsigned buttons);

 private:
  static void showBox(QMessageBox::Icon icon, const std::string& text, const std::string& caption);
  std::function<void(int)> help_;
};

}  // namespace kebank::ui
