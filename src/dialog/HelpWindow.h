// The application's own help: a window with the help page of a context
// number, from the pages shipped with the program (resources/help).
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace kebank::dialog {

class HelpWindow : public QDialog {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the page of a context; false when no page has that number.
  bool showContext(int context);
  QTextBrowser* browser() const { return browser_; }

  // The page of a context number ("qrc:/help/yslbnk.html" for 8); empty when none.
  static QString pageOf(int context);
  // The one help window of the process, over the window that is modal now.
  static HelpWindow* open(int context);
  static HelpWindow* current();

 private:
  QTextBrowser* browser_;
};

}  // namespace kebank::dialog
