#include "common/RunAndWait.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/Environment.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"

namespace kebank {
namespace {

// The program of a command line where the system looks for it: its path
// made absolute against the current directory, with the system's own
// separators.
std::string programShown(std::string_view commandLine) {
  const std::vector<std::string> words = os::splitCommandLine(commandLine);
  if (words.empty()) return {};
  std::error_code ec;
  std::filesystem::path program = std::filesystem::absolute(os::resolvePath(words.front()), ec);
  return ec ? words.front() : os::shownNative(program);
}

}  // namespace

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
  ui.messageDlg(os::fileErrorMessage("Не удалось запустить программу", programShown(commandLine),
                                     os::SystemError(code)) +
                    text::w(", код ошибки ") + std::to_string(code) +
                    text::w(". Возможно, её запуск заблокирован антивирусом."),
                ui::MsgType::Warning, ui::mbOK, 0);
  return false;
}

}  // namespace kebank
