#include "common/RunAndWait.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "common/Environment.h"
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

TEST(RunAndWait, MissingProgramWarnsWithTheSystemCode) {
  TempDir d;
  Environment env = envIn(d);
  ui::ScriptedUi ui;
  EXPECT_FALSE(RunAndWait(env, ui, d.dir() + "DezeDE.exe " + d.dir() + "ved.frp", d.dir(), 1));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(text::cp1251ToUtf8(ui.shown()[0].text),
            "Ошибка:2 вызова подпрограммы. Возможно она заблокирована вашим антивирусом.");
  EXPECT_EQ(ui.shown()[0].type, ui::MsgType::Warning);
  EXPECT_EQ(ui.shown()[0].buttons, unsigned(ui::mbOK));
  // The scale factor is recorded even when the start fails.
  EXPECT_EQ(IniFile(d.dir() + "KELTA.INI").readInteger("Kadr", "iScaleFactor", 0), 100);
}
