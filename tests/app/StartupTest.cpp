/*
 * Checks what StartUp builds from a program directory: the report year read from KELTA.INI, and
 * the directory kept with one trailing separator and made absolute. It also checks which settings
 * files serve the program and the firm. Each test builds its files in a temporary directory.
 * Without MYORG.INI, the firm's settings are the program's own file. A stored firm directory is
 * joined to the file name exactly as written, so a missing backslash runs the two names together.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>

#include "../common/TempDir.h"
#include "common/Dates.h"

using namespace kebank;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(StartUp, ReportYearFromOtchGod) {
  // kelta is the KELTA.INI text to write, or null to write no file; year is the expected sOtchGod.
  struct Case { const char* kelta; const char* year; };
  const Case cases[] = {
      {"[Main]\r\nOtchGod=12\r\n", "2010"},  // 12 + 1998
      {"[Main]\r\nOtchGod=14\r\n", "2012"},
      {nullptr, "2008"},                       // no program KELTA.INI
      {"[Main]\r\n", "2008"},                  // no key
      {"[Main]\r\nOtchGod=0\r\n", "1998"},
      {"[Main]\r\nOtchGod=8100\r\n", "1009"},  // 10098 cut to four characters
      {"[main]\r\notchgod= 11 \r\n", "2009"},
      {"[Main]\r\nOtchGod=-2000\r\n", "-2"},
      {"[Main]\r\nOtchGod=twelve\r\n", "2008"},
      {"[Main]\r\nOtchGod=2147483647\r\n", "2147"},  // no overflow
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, so one case's file does not carry into the next.
    TempDir d;
    if (c.kelta) writeFile(d / "KELTA.INI", c.kelta);
    EXPECT_EQ(app::StartUp(d.path().string()).sOtchGod, c.year) << (c.kelta ? c.kelta : "(none)");
  }
}

TEST(StartUp, DirectoriesAndSettingsFiles) {
  TempDir d;
  const Environment env = app::StartUp(d.path().string());
  EXPECT_EQ(env.sDirExe, d.dir());
  EXPECT_EQ(app::StartUp(d.dir()).sDirExe, d.dir());  // one separator, not two
  const auto cwd = std::filesystem::current_path();
  // Runs from the parent directory so that the bare directory name is a relative path; the working
  // directory is restored before the next check.
  std::filesystem::current_path(d.path().parent_path());
  EXPECT_EQ(app::StartUp(d.path().filename().string()).sDirExe, d.dir());  // relative made absolute
  std::filesystem::current_path(cwd);
  EXPECT_EQ(env.iniMyOrg.path(), d.dir() + "MYORG.INI");
  EXPECT_EQ(env.iniKelta.path(), d.dir() + "KELTA.INI");
  // No MYORG.INI: the firm's settings are the program's.
  EXPECT_EQ(env.sDirFirm, "");
  EXPECT_EQ(env.iniFirm.path(), env.iniKelta.path());
  EXPECT_EQ(env.shortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(env.scaleFactor, 100);
  EXPECT_EQ(formatDate(dayNumber(2012, 3, 5), env.shortDateFormat), "05.03.2012");
  EXPECT_TRUE(std::filesystem::is_empty(d.path()));  // start-up writes nothing
}

TEST(StartUp, FirmDirectoryIsUsedExactlyAsStored) {
  TempDir d;
  std::filesystem::create_directories(d / "FIRMA");
  writeFile(d / "FIRMA" / "KELTA.INI", "[Vedom]\r\nsX=sub\r\n");
  writeFile(d / "FIRMAKELTA.INI", "[Vedom]\r\nsX=beside\r\n");

  writeFile(d / "MYORG.INI", "[Firma]\r\nsDirFirm=FIRMA\\\r\n");
  Environment env = app::StartUp(d.path().string());
  EXPECT_EQ(env.sDirFirm, "FIRMA\\");
  EXPECT_EQ(env.iniFirm.path(), d.dir() + "FIRMA\\KELTA.INI");
  EXPECT_EQ(env.iniFirm.readString("Vedom", "sX", ""), "sub");

  // Without the trailing backslash the name runs on: FIRMAKELTA.INI beside the program.
  writeFile(d / "MYORG.INI", "[Firma]\r\nsDirFirm=FIRMA\r\n");
  env = app::StartUp(d.path().string());
  EXPECT_EQ(env.iniFirm.path(), d.dir() + "FIRMAKELTA.INI");
  EXPECT_EQ(env.iniFirm.readString("Vedom", "sX", ""), "beside");

  writeFile(d / "MYORG.INI", "[Firma]\r\nsDirFirm=" + std::string(300, 'F') + "\r\n");
  // A stored value of 300 characters keeps only its first 255.
  EXPECT_EQ(app::StartUp(d.path().string()).sDirFirm, std::string(255, 'F'));
}

TEST(StartUp, DialogSettingsLandInTheOneFileWhenNoFirmDirectory) {
  TempDir d;
  writeFile(d / "KELTA.INI", "; product settings\r\n[Main]\r\nOtchGod=12\r\n\r\n[Skin]\r\niGamma=3\r\n");
  Environment env = app::StartUp(d.path().string());
  // With no firm directory, iniFirm is KELTA.INI itself. The new section is appended after the
  // existing text, with the comment and blank line kept, and iniKelta reads it back.
  env.iniFirm.writeString("Bank", "sPathBank", "C:\\BANK\\");
  EXPECT_EQ(readFile(d / "KELTA.INI"),
            "; product settings\r\n[Main]\r\nOtchGod=12\r\n\r\n[Skin]\r\niGamma=3\r\n\r\n[Bank]\r\nsPathBank=C:\\BANK\\\r\n");
  EXPECT_EQ(env.iniKelta.readString("Bank", "sPathBank", ""), "C:\\BANK\\");
}
