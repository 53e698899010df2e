#include "platform/ui/QtUi.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include "platform/text/CodePage.h"
#include "platform/ui/ScriptedUi.h"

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
  const char* text;
};
constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, idYes, "&Yes"},          {mbNo, QMessageBox::No, idNo, "&No"},
    {mbOK, QMessageBox::Ok, idOK, "OK"},               {mbCancel, QMessageBox::Cancel, idCancel, "Cancel"},
    {mbAbort, QMessageBox::Abort, idAbort, "&Abort"},  {mbRetry, QMessageBox::Retry, idRetry, "&Retry"},
    {mbIgnore, QMessageBox::Ignore, idIgnore, "&Ignore"}, {mbHelp, QMessageBox::Help, 0, "&Help"},
};

// Gives every standard button of a box the module's own text.
void nameButtons(QMessageBox& box) {
  for (const auto& m : kButtons)
    if (QAbstractButton* b = box.button(m.qt)) b->setText(QString::fromLatin1(m.text));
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

unsigned QtUi::layoutOf(unsigned b) {
  unsigned layout;
  if (b & mbOK) layout = (b & mbCancel) ? (mbOK | mbCancel) : mbOK;
  else if (b & (mbAbort | mbIgnore)) layout = mbAbort | mbRetry | mbIgnore;
  else if (b & (mbYes | mbNo)) layout = (b & mbCancel) ? (mbYes | mbNo | mbCancel) : (mbYes | mbNo);
  else if (b & mbRetry) layout = mbRetry | mbCancel;
  else layout = mbOK;
  return layout | (b & mbHelp);
}

void QtUi::message(const std::string& text, const std::string& caption) {
  showBox(QMessageBox::NoIcon, text, caption);
}

void QtUi::confirmationMessage(const std::string& text, const std::string& caption) {
  showBox(QMessageBox::Question, text, caption);
}

void QtUi::showBox(QMessageBox::Icon icon, const std::string& text, const std::string& caption) {
  QMessageBox box(icon, q(caption), q(text), QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  nameButtons(box);
  box.exec();
}

int QtUi::messageDlg(const std::string& text, MsgType type, unsigned buttons, int helpContext, Question question) {
  const unsigned layout = layoutOf(buttons);
  QMessageBox::StandardButtons qtButtons;
  for (const auto& m : kButtons)
    if (layout & m.ours) qtButtons |= m.qt;
  QMessageBox box(iconOf(type), QString::fromStdString(captionOf(type)), q(text), qtButtons,
                  QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  nameButtons(box);
  if (defaultsToNo(question) && (layout & mbNo)) box.setDefaultButton(QMessageBox::No);
  for (;;) {
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    if (pressed == QMessageBox::Help) {
      if (helpContext != 0 && help_) help_(helpContext);
      continue;
    }
    for (const auto& m : kButtons)
      if (m.qt == pressed && m.result != 0) return m.result;
    // Closed without a button (Escape or the window's close box).
    return (layout & mbCancel) ? idCancel : (layout & mbNo) ? idNo : idOK;
  }
}

namespace {
class DialogProgress : public Progress {
 public:
  DialogProgress(const std::string& title, int64_t total, bool cancellable) : total_(total) {
    dialog_.setWindowTitle(q(title));
    dialog_.setLabelText(q(title));
    if (!cancellable) dialog_.setCancelButton(nullptr);
    // Cancel asks the step to stop; the step ends the progress itself.
    dialog_.setAutoReset(false);
    dialog_.setAutoClose(false);
    dialog_.setRange(0, 1000);
    dialog_.setMinimumDuration(500);
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.setValue(0);
  }
  void update(int64_t done) override {
    if (total_ <= 0) return;
    const int permille = static_cast<int>(std::min<int64_t>(1000, done * 1000 / total_));
    if (permille == last_) return;
    last_ = permille;
    dialog_.setValue(permille);
  }
  bool cancelled() const override { return dialog_.wasCanceled(); }
  QProgressDialog& dialog() { return dialog_; }

 private:
  QProgressDialog dialog_;
  int64_t total_;
  int last_ = 0;
};
}  // namespace

std::unique_ptr<Progress> QtUi::beginProgress(const std::string& title, int64_t total) {
  return std::make_unique<DialogProgress>(title, total, false);
}

std::unique_ptr<Progress> QtUi::beginCancellableProgress(const std::string& title, int64_t total) {
  return std::make_unique<DialogProgress>(title, total, true);
}

}  // namespace kebank::ui
