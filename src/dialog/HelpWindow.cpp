// Help window over the shipped help pages.
#include "dialog/HelpWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/ui/ScreenFit.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this file-scope helper; it registers
// the pages under qrc:/help.
static void initHelpResources() { Q_INIT_RESOURCE(help); }

namespace kebank::dialog {

namespace {
QPointer<HelpWindow>& instance() {
  // A QPointer turns null when the window is deleted, including through WA_DeleteOnClose after the
  // user closes it.
  static QPointer<HelpWindow> w;
  return w;
}
}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
  // Also registered here, so a window built directly, not through open, still finds its pages.
  initHelpResources();
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowTitle(QStringLiteral("Справка"));
  auto* lay = new QVBoxLayout(this);
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);
  lay->addWidget(browser_);
  ui::fitToScreen(*this, QSize(640, 560));
}

QString HelpWindow::pageOf(int context) {
  switch (context) {
    // Only context 8 has a page. Any other number yields an empty string, which showContext and
    // open treat as no help.
    case 8: return QStringLiteral("qrc:/help/yslbnk.html");
    default: return {};
  }
}

bool HelpWindow::showContext(int context) {
  const QString page = pageOf(context);
  if (page.isEmpty()) return false;
  browser_->setSource(QUrl(page));
  return true;
}

HelpWindow* HelpWindow::current() { return instance().data(); }

HelpWindow* HelpWindow::open(int context) {
  initHelpResources();
  if (pageOf(context).isEmpty()) return nullptr;  // no page: help shows nothing
  QPointer<HelpWindow>& w = instance();
  QWidget* owner = QApplication::activeModalWidget();
  // A window owned by another modal widget is deleted and rebuilt over the one modal now, so help
  // stays above the active dialog. The owner is null when nothing is modal.
  if (w && w->parentWidget() != owner) {
    delete w.data();
  }
  if (!w) {
    w = new HelpWindow(owner);
    w->setAttribute(Qt::WA_DeleteOnClose);
  }
  w->showContext(context);
  // This applies to an existing window as well as a new one, bringing it to the front.
  w->show();
  w->raise();
  w->activateWindow();
  return w.data();
}

}  // namespace kebank::dialog
