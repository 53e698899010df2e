#include "platform/ui/QtUi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include "platform/text/CodePage.h"

namespace kebank::ui {
namespace {

// Module text to Qt; CR LF and a lone CR (Windows line breaks) become LF.
QString q(const std::string& cp1251) {
  QString s = QString::fromStdString(text::cp1251ToUtf8(cp1251));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

struct ButtonMap {
  Button ours;
  QMessageBox::StandardButton qt;
  int result;
  const char* text;  // UTF-8; "&" marks the Alt shortcut
};
constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, idYes, "&Да"},
    {mbNo, QMessageBox::No, idNo, "&Нет"},
    {mbOK, QMessageBox::Ok, idOK, "ОК"},
    {mbCancel, QMessageBox::Cancel, idCancel, "Отмена"},
    {mbAbort, QMessageBox::Abort, idAbort, "П&рервать"},
    {mbRetry, QMessageBox::Retry, idRetry, "&Повторить"},
    {mbIgnore, QMessageBox::Ignore, idIgnore, "Пр&опустить"},
    {mbHelp, QMessageBox::Help, 0, "&Справка"},
};

// Gives every standard button of a box the module's own text.
void nameButtons(QMessageBox& box) {
  for (const auto& m : kButtons)
    if (QAbstractButton* b = box.button(m.qt)) b->setText(QString::fromUtf8(m.text));
}

QPushButton* buttonFor(QMessageBox& box, int result) {
  for (const auto& m : kButtons)
    if (m.result == result) return qobject_cast<QPushButton*>(box.button(m.qt));
  return nullptr;
}

QMessageBox::Icon iconOf(MsgType type) {
  switch (type) {
    case MsgType::Warning: return QMessageBox::Warning;
    case MsgType::Error: return QMessageBox::Critical;
    case MsgType::Information: return QMessageBox::Information;
    case MsgType::Confirmation: return QMessageBox::Question;
    case MsgType::Custom: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

bool installRussianTranslations(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

unsigned QtUi::layoutOf(unsigned buttons) { return buttonLayout(buttons); }

void QtUi::message(const std::string& text, const std::string& caption) {
  showBox(QMessageBox::NoIcon, text, caption);
}

void QtUi::showBox(QMessageBox::Icon icon, const std::string& text, const std::string& caption) {
  QMessageBox box(icon, q(caption), q(text), QMessageBox::Ok, QApplication::activeWindow());
  box.setEscapeButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  nameButtons(box);
  box.exec();
}

int QtUi::messageDlg(const std::string& text, MsgType type, unsigned buttons, int helpContext, Question question) {
  const unsigned layout = layoutOf(buttons);
  QMessageBox::StandardButtons qtButtons;
  for (const auto& m : kButtons)
    if (layout & m.ours) qtButtons |= m.qt;
  QMessageBox box(iconOf(type), q(captionOf(type)), q(text), qtButtons, QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  nameButtons(box);
  // Enter presses the default button, which is No for a question whose Yes
  // is risky; Escape answers No (or Cancel) rather than nothing.
  box.setDefaultButton(buttonFor(box, defaultButtonOf(layout, question)));
  const int escape = escapeButtonOf(layout);
  box.setEscapeButton(buttonFor(box, escape));
  for (;;) {
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    if (pressed == QMessageBox::Help) {
      if (helpContext != 0 && help_) help_(helpContext);
      continue;
    }
    for (const auto& m : kButtons)
      if (m.qt == pressed && m.result != 0) return m.result;
    // Closed without a button (the window's close box): as Escape.
    return escape;
  }
}

namespace {
class DialogProgress : public Progress {
 public:
  DialogProgress(const std::string& title, int64_t total, bool cancellable) : title_(q(title)), total_(total) {
    dialog_.setWindowTitle(title_);
    dialog_.setLabelText(title_);
    if (cancellable) dialog_.setCancelButtonText(QString::fromUtf8("Отмена"));
    else dialog_.setCancelButton(nullptr);
    // Cancel asks the step to stop; the step ends the progress itself.
    dialog_.setAutoReset(false);
    dialog_.setAutoClose(false);
    dialog_.setRange(0, 1000);
    dialog_.setMinimumDuration(500);
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.setValue(0);
    sinceEvents_.start();
  }
  void update(int64_t done) override {
    if (total_ > 0) {
      const int permille = static_cast<int>(std::min<int64_t>(1000, done * 1000 / total_));
      if (permille != last_) {
        last_ = permille;
        dialog_.setValue(permille);
      }
    }
    // The window answers between updates however slowly the count moves:
    // a Cancel pressed is seen at the next update.
    if (dialog_.isVisible() && sinceEvents_.hasExpired(kEventsEveryMs)) {
      QCoreApplication::processEvents();
      sinceEvents_.restart();
    }
  }
  void stage(const std::string& name, int64_t total) override {
    total_ = total;
    last_ = -1;
    dialog_.setLabelText(title_ + QLatin1Char('\n') + q(name));
    // A step with nothing to count shows a busy bar.
    dialog_.setRange(0, total > 0 ? 1000 : 0);
    dialog_.setValue(0);
    if (!dialog_.isVisible()) {
      // Shown now, not after the usual wait: the step may read for seconds
      // before its first update.
      dialog_.setMinimumDuration(0);
      dialog_.show();
      QElapsedTimer waited;
      waited.start();
      while (!exposed() && waited.elapsed() < kShowWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
      }
    }
    // The name drawn, and a Cancel pressed meanwhile seen.
    QCoreApplication::processEvents();
  }
  bool cancelled() const override { return dialog_.wasCanceled(); }
  QProgressDialog& dialog() { return dialog_; }

 private:
  // How long a step waits for its window to reach the screen.
  static constexpr int kShowWaitMs = 250;
  // How often an update lets the window take the user's input.
  static constexpr int kEventsEveryMs = 50;
  bool exposed() const { return dialog_.windowHandle() && dialog_.windowHandle()->isExposed(); }

  QProgressDialog dialog_;
  QString title_;
  int64_t total_;
  int last_ = 0;
  QElapsedTimer sinceEvents_;
};
}  // namespace

std::unique_ptr<Progress> QtUi::beginProgress(const std::string& title, int64_t total) {
  return std::make_unique<DialogProgress>(title, total, false);
}

std::unique_ptr<Progress> QtUi::beginCancellableProgress(const std::string& title, int64_t total) {
  return std::make_unique<DialogProgress>(title, total, true);
}

}  // namespace kebank::ui
