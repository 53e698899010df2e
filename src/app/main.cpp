// kebank: the bank module of the payroll product. See app/BankMain.h.
#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <string>
#include <iostream>
#include <memory>

#include "app/BankMain.h"
#include "app/BankRun.h"
#include "app/Startup.h"
#include "platform/os/Process.h"
#include "platform/ui/BatchUi.h"
#include "platform/ui/QtUi.h"

namespace {

int gArgc = 0;
char** gArgv = nullptr;
std::unique_ptr<QGuiApplication> gApp;

std::unique_ptr<kebank::ui::Ui> makeUi(const kebank::app::CommandLine& cmd) {
  // Without a desktop login (cron, a terminal over ssh) Qt warns about its
  // runtime directory on every start; give it the private one it would pick,
  // so that standard error holds only the module's own lines.
  kebank::os::ensureRuntimeDirectory();
  if (cmd.batch) {
    // No window may open; the report engine still needs fonts and painting.
    kebank::os::setEnvironmentVariable("QT_QPA_PLATFORM", "offscreen");
    gApp = std::make_unique<QGuiApplication>(gArgc, gArgv);
    return std::make_unique<kebank::ui::BatchUi>(
        std::cerr, kebank::ui::BatchAnswers{cmd.noFile, cmd.allowRepeat, cmd.allowZero, cmd.allowNoAccount});
  }
  gApp = std::make_unique<QApplication>(gArgc, gArgv);
  // Qt's own dialogs (folder choice, print) in Russian, like the module's.
  kebank::ui::installRussianTranslations(*gApp);
  return std::make_unique<kebank::ui::QtUi>();
}

}  // namespace

int main(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
  std::vector<std::string> args(argv + 1, argv + argc);
  kebank::app::ProgramServices services;
  services.executableDirectory = kebank::app::ExecutableDirectory();
  services.makeUi = makeUi;
  services.runModule = [&](const kebank::app::CommandLine& cmd, kebank::Environment& env, kebank::ui::Ui& ui,
                           int job, int32_t recNo) {
    return kebank::app::RunModule(cmd, env, ui, job, recNo, services.executableDirectory, std::cout);
  };
  const int code = kebank::app::BankMain(args, std::cout, std::cerr, services);
  gApp.reset();  // before static destruction, while Qt's own globals still exist
  std::cout.flush();
  std::cerr.flush();
  return code;
}
