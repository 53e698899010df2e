#include "common/RunAndWait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "TempDir.h"
#include "common/Environment.h"
#include "platform/os/Path.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScriptedUi.h"

using namespace kebank;
using test::readFile;
using test::TempDir;
using test::writeFile;

namespace {
Environment envIn(const TempDir& d) {
  Environment env;
  env.sDirExe = d.dir();
  env.iniKelta = IniFile(d.dir() + "KELTA.INI");
  return env;
}
}  // namespace

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(RunAndWait, RecordsScaleFactorThenRunsInTheDirectoryAndWaits) {
  TempDir d;
  writeFile(d / "KELTA.INI", "[Main]\r\nOtchGod=12\r\n");
  std::filesystem::create_directories(d / "work");
  Environment env = envIn(d);
  ui::ScriptedUi ui;
  // The program writes into its working directory after a pause: the file
  // is there when RunAndWait returns only if it waited.
  const std::string cmd = "/bin/sh -c \"sleep 0.2; pwd > done.txt\"";
  EXPECT_TRUE(RunAndWait(env, ui, cmd, (d / "work").string(), 1));
  EXPECT_EQ(readFile(d / "work" / "done.txt"), (d / "work").string() + "\n");
  EXPECT_EQ(readFile(d / "KELTA.INI"), "[Main]\r\nOtchGod=12\r\n\r\n[Kadr]\r\niScaleFactor=100\r\n");
  EXPECT_TRUE(ui.shown().empty());
}
#endif

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(RunAndWait, ProgramThatFailsStillCountsAsStarted) {
  TempDir d;
  Environment env = envIn(d);
  ui::ScriptedUi ui;
  EXPECT_TRUE(RunAndWait(env, ui, "/bin/false", d.dir(), 1));
  EXPECT_TRUE(ui.shown().empty());
}
#endif

// A program that cannot be started is named, with the system's reason and
// code, in one sentence; the run then goes on without it.
TEST(RunAndWait, ProgramThatCannotBeStartedIsNamedWithTheSystemsReason) {
  TempDir d;
  struct Case {
    const char* what;
    std::string commandLine;
    std::string program;  // as the warning names it
    int code;
  };
  // Named with the system's own separators, whatever the command line used.
  const std::string missing = os::toModuleText(std::filesystem::path(d.dir() + "DezeDE.exe").make_preferred());
  std::vector<Case> cases = {
      {"missing, named bare", "DezeDE.exe ved.frp", missing, 2},
      {"missing, named with its path", d.dir() + "DezeDE.exe " + d.dir() + "ved.frp", missing, 2},
  };
#ifndef _WIN32
  // A file that is no program at all: the system refuses to run it (ENOEXEC).
  writeFile(d / "DezeDE", "not a program\n");
  std::filesystem::permissions(d / "DezeDE", std::filesystem::perms::owner_all);
  cases.push_back({"not a program", "DezeDE ved.frp", d.dir() + "DezeDE", ENOEXEC});
#endif
  // A bare name is looked for in the current directory, which the viewer's
  // caller makes the program directory.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(d.path());
  struct Restore {
    std::filesystem::path dir;
    ~Restore() { std::filesystem::current_path(dir); }
  } restore{saved};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Environment env = envIn(d);
    ui::ScriptedUi ui;
    EXPECT_FALSE(RunAndWait(env, ui, c.commandLine, d.dir(), 1));
    ASSERT_EQ(ui.shown().size(), 1u);
    const std::string reason = os::SystemError(c.code).text();
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(ui.shown()[0].text, text::w("Не удалось запустить программу ") + c.program + " (" + reason +
                                      text::w("), код ошибки ") + std::to_string(c.code) +
                                      text::w(". Возможно, её запуск заблокирован антивирусом."));
    EXPECT_EQ(ui.shown()[0].type, ui::MsgType::Warning);
    EXPECT_EQ(ui.shown()[0].buttons, unsigned(ui::mbOK));
    // The scale factor is recorded even when the start fails.
    EXPECT_EQ(IniFile(d.dir() + "KELTA.INI").readInteger("Kadr", "iScaleFactor", 0), 100);
  }
}
