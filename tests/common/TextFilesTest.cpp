/*
 * Tests ConvertTextFile, which copies a text file into a new one while converting its letters
 * between the Windows and DOS code pages (third argument false for Windows to DOS, true back),
 * rewriting line ends as CR LF and stopping at Ctrl+Z. Each test writes its input into a fresh
 * TempDir and compares the target's exact bytes. The tests also cover cutting long lines, finding
 * the source regardless of letter case, and the IoError, naming the file, raised when the source
 * or the target cannot be opened.
 */
#include "common/TextFiles.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "TempDir.h"
#include "platform/os/Errors.h"
#include "platform/text/CodePage.h"

using namespace kebank;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The sources are plain ASCII, so the code page leaves them alone and only line handling shows;
// for example "a\r\r\n" gives two lines, because the first CR ends "a" and the CR LF after it ends
// an empty line.
TEST(ConvertTextFile, LineEndsAndEndOfFileMark) {
  struct Case { std::string source, expected; };
  const Case cases[] = {
      {"", ""},
      {"a\r\nb", "a\r\nb\r\n"},             // last line without a break gets one
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},             // CR alone ends a line
      {"a\nb\r\n", "a\nb\r\n"},             // a lone LF stays in the line
      {"\r\n\r\n", "\r\n\r\n"},             // empty lines survive
      {"a\r\n\x1a" "b\r\n", "a\r\n"},       // Ctrl+Z ends the input
      {"a\x1a", "a\r\n"},
      {"\x1a" "abc", ""},
      {"a\r\r\n", "a\r\n\r\n"},
  };
  TempDir d;
  for (const auto& c : cases) {
    writeFile(d / "src.txt", c.source);
    ConvertTextFile((d / "src.txt").string(), (d / "dst.txt").string(), false);
    EXPECT_EQ(readFile(d / "dst.txt"), c.expected) << "source: " << c.source;
  }
}

// Going to DOS and back must give the original bytes, so each letter here maps one to one in both
// directions.
TEST(ConvertTextFile, ConvertsBothWaysAndLongLines) {
  TempDir d;
  const std::string win = text::w("\"Иванов\",\"Пётр\",12.50");
  writeFile(d / "man.txt", win + "\r\n" + win);
  ConvertTextFile((d / "man.txt").string(), (d / "PDV.TXT").string(), false);
  const std::string dos = text::cp1251ToCp866(win);
  EXPECT_EQ(readFile(d / "PDV.TXT"), dos + "\r\n" + dos + "\r\n");
  ConvertTextFile((d / "PDV.TXT").string(), (d / "back.txt").string(), true);
  EXPECT_EQ(readFile(d / "back.txt"), win + "\r\n" + win + "\r\n");

  // Windows -> DOS keeps at most 2,100 characters of a line; lines spanning
  // the read buffer are joined correctly.
  std::string big(3000, 'z');
  std::string many;
  for (int i = 0; i < 40000; ++i) many += "line" + std::to_string(i) + "\r\n";
  writeFile(d / "big.txt", big + "\r\n" + many);
  ConvertTextFile((d / "big.txt").string(), (d / "big866.txt").string(), false);
  EXPECT_EQ(readFile(d / "big866.txt"), std::string(2100, 'z') + "\r\n" + many);
}

TEST(ConvertTextFile, FindsFilesWithoutRegardToCase) {
  TempDir d;
  writeFile(d / "man.txt", "x");
  // The source is asked for as MAN.TXT but exists only as man.txt; the target is made under the
  // name given.
  ConvertTextFile(d.dir() + "MAN.TXT", d.dir() + "pdv.txt", false);
  EXPECT_EQ(readFile(d / "pdv.txt"), "x\r\n");
}

TEST(ConvertTextFile, MissingSourceIsAnIoErrorNamingItAndKeepsTheTarget) {
  TempDir d;
  writeFile(d / "pdv.txt", "old");
  try {
    // The target already holds "old", and it must still hold it afterwards, so a missing source
    // must be detected before the target is touched.
    ConvertTextFile(d.dir() + "none.txt", d.dir() + "pdv.txt", false);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("none.txt"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readFile(d / "pdv.txt"), "old");
}

TEST(ConvertTextFile, UnwritableTargetIsAnIoErrorNamingIt) {
  TempDir d;
  writeFile(d / "man.txt", "x\r\n");
  try {
    // The directory nodir does not exist, so the target cannot be created, and the message must
    // name the target rather than the source.
    ConvertTextFile(d.dir() + "man.txt", d.dir() + "nodir/pdv.txt", false);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("pdv.txt"), std::string::npos) << e.what();
  }
}
