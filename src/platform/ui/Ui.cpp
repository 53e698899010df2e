#include "platform/ui/Ui.h"

#include "platform/text/CodePage.h"

namespace kebank::ui {

unsigned buttonLayout(unsigned b) {
  unsigned layout;
  if (b & mbOK) layout = (b & mbCancel) ? (mbOK | mbCancel) : mbOK;
  else if (b & (mbAbort | mbIgnore)) layout = mbAbort | mbRetry | mbIgnore;
  else if (b & (mbYes | mbNo)) layout = (b & mbCancel) ? (mbYes | mbNo | mbCancel) : (mbYes | mbNo);
  else if (b & mbRetry) layout = mbRetry | mbCancel;
  else layout = mbOK;
  return layout | (b & mbHelp);
}

bool yesIsRisky(Question question) {
  switch (question) {
    // Yes makes a second bank file for people already paid.
    case Question::RepeatPayment: return true;
    // Yes goes on with a register in which nobody is paid: most often a
    // wrong period or a payroll library that does not see this installation.
    case Question::ZeroAmounts: return true;
    // Yes makes a file in which nobody's card account is found.
    case Question::NoBankChosen: return true;
    // Yes makes the file the run is for: an earlier file of the same name is
    // kept in the archive first, and paying again is asked separately.
    case Question::PrepareBankFile:
    // Yes shows the module's own preview or opens the instructions.
    case Question::ViewerFailed:
    case Question::OpenInstructions:
    case Question::General: break;
  }
  return false;
}

int defaultButtonOf(unsigned buttons, Question question) {
  const unsigned layout = buttonLayout(buttons);
  if (layout & mbYes) return yesIsRisky(question) ? idNo : idYes;
  if (layout & mbOK) return idOK;
  if (layout & mbAbort) return idAbort;
  return idRetry;
}

int escapeButtonOf(unsigned buttons) {
  const unsigned layout = buttonLayout(buttons);
  if (layout & mbCancel) return idCancel;
  if (layout & mbNo) return idNo;
  if (layout & mbAbort) return idAbort;
  return idOK;
}

std::string captionOf(MsgType type) {
  switch (type) {
    case MsgType::Warning: return text::w("Предупреждение");
    case MsgType::Error: return text::w("Ошибка");
    case MsgType::Information: return text::w("Информация");
    case MsgType::Confirmation: return text::w("Подтверждение");
    case MsgType::Custom: break;
  }
  return {};
}

}  // namespace kebank::ui
