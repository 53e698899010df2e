#include "common/RunAndWait.h"

#include <string>

#include "common/Environment.h"
#include "platform/os/Process.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"

namespace kebank {

bool RunAndWait(Environment& env, ui::Ui& ui, std::string_view commandLine, std::string_view directory,
                int /*showState*/) {
  try {
    env.iniKelta.writeInteger("Kadr", "iScaleFactor", env.scaleFactor);
  } catch (const SettingsReadOnlyError&) {
    // The viewer only reads the scale factor; a read-only settings file
    // keeps the one it has.
  }
  const int code = os::startAndWait(commandLine, directory);
  if (code == 0) return true;
  ui.messageDlg(text::w("Ошибка:") + std::to_string(code) +
                    text::w(" вызова подпрограммы. Возможно она заблокирована вашим антивирусом."),
                ui::MsgType::Warning, ui::mbOK, 0);
  return false;
}

}  // namespace kebank
