// Table access helpers: the employee-code key, the first month on the staff,
// month names and appending to a work file.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/os/Errors.h"
#include "platform/text/CodePage.h"
#include "tables/LibTA.h"
#include "TestInstall.h"

namespace kebank::tables {
namespace {

namespace fs = std::filesystem;

// GetUnicKey pads the UNIC value with spaces to the field's width, 8 in spisFields: "A1" gains six
// spaces, an empty field gives eight spaces, and "00127" keeps its leading zeros.
TEST(LibTA, UnicKeyIsPaddedToTheFieldWidth) {
  testing::TempDir dir;
  const auto p = dir.path() / "SPIS.DBF";
  testing::writeTable(p, testing::spisFields(), {{{"UNIC", "A1"}}, {{"UNIC", ""}}, {{"UNIC", "00127"}}});
  auto c = xbase::Cursor::open(p.string());
  c->goTop();
  EXPECT_EQ(GetUnicKey(*c), "A1      ");
  c->skip(1);
  EXPECT_EQ(GetUnicKey(*c), "        ");
  c->skip(1);
  EXPECT_EQ(GetUnicKey(*c), "00127   ");
}

TEST(LibTA, FirstMonthOfTheReportYear) {
  testing::TempDir dir;
  const auto p = dir.path() / "SPIS.DBF";
  // Each pair is a DATA_IN value and the month GetFirstMes should return for the year "2010": a
  // hire in March 2010 gives 3, an empty date or one before 2010 gives 1, and 20110101, after the
  // year, gives 13.
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 1}, {"20100315", 3}, {"20091231", 1}, {"19950601", 1}, {"20110101", 13}, {"20101231", 12}, {"20100101", 1}};
  std::vector<testing::Row> rows;
  for (const auto& c : cases) rows.push_back({{"DATA_IN", c.first}});
  testing::writeTable(p, testing::spisFields(), rows);
  auto c = xbase::Cursor::open(p.string());
  c->goTop();
  for (const auto& [date, month] : cases) {
    EXPECT_EQ(GetFirstMes(*c, "2010"), month) << "DATA_IN " << date;
    c->skip(1);
  }
  c->goTop();
  // A year that is not a number throws KeBankError instead of yielding a month.
  EXPECT_THROW(GetFirstMes(*c, "20x0"), KeBankError);
}

TEST(LibTA, MonthNames) {
  EXPECT_EQ(GetMesName(1), text::w("Январь"));
  EXPECT_EQ(GetMesName(5), text::w("Май"));
  EXPECT_EQ(GetMesName(9), text::w("Сентябрь"));
  // Eight bytes for eight letters: the name comes back as single-byte code-page text, as text::w
  // gives, not as UTF-8.
  EXPECT_EQ(GetMesName(9).size(), 8u);
  EXPECT_EQ(GetMesName(12), text::w("Декабрь"));
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(LibTA, AppendingWritesTheBytesAsGivenAndClearsReadOnly) {
  testing::TempDir dir;
  const auto p = dir.path() / "man.txt";
  const std::string line = text::w("\"Иванов\",1.00\r\n");
  EXPECT_TRUE(AppendStrToFile(line, p.string(), true));
  ::chmod(p.c_str(), 0444);
  // The file is read-only after chmod 0444, yet the second append succeeds and the file ends up
  // holding both lines.
  EXPECT_TRUE(AppendStrToFile(line, p.string(), true));
  EXPECT_EQ(testing::readFile(p), line + line);
  // A missing parent directory is reported by throwing IoError, not by returning false.
  EXPECT_THROW(AppendStrToFile(line, (dir.path() / "no" / "man.txt").string(), true), IoError);
}
#endif

TEST(LibTA, AppenderCreatesNothingUntilTheFirstLine) {
  testing::TempDir dir;
  const auto p = dir.path() / "man.txt";
  {
    // Constructing and closing an appender that got no line leaves no file on disk.
    TextAppender a(p.string());
    a.close();
  }
  EXPECT_FALSE(fs::exists(p));
  TextAppender a(p.string());
  a.append("a\r\n");
  a.append("b\r\n");
  a.close();
  EXPECT_EQ(testing::readFile(p), "a\r\nb\r\n");
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(LibTA, AppenderRefusesALinkOrFifoInPlaceOfTheWorkFile) {
  testing::TempDir dir;
  const auto table = dir.path() / "SPIS.DBF";
  testing::writeFile(table, "table");
  const auto link = dir.path() / "man.txt";
  fs::create_symlink(table, link);
  // A reader is kept on the FIFO so that an appender which opened it would
  // write into it rather than wait.
  const auto fifo = dir.path() / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // O_NONBLOCK lets the read end open without waiting for a writer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const auto& p : {link, fifo}) {
    TextAppender a(p.string());
    try {
      a.append("a\r\n");
      a.close();
      ADD_FAILURE() << p << " was written";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(p.filename().string()), std::string::npos) << e.what();
    }
  }
  char c;
  // A read returning 0 or -1 shows that no byte reached the FIFO.
  EXPECT_LE(::read(reader, &c, 1), 0);
  ::close(reader);
  EXPECT_EQ(testing::readFile(table), "table");
  EXPECT_TRUE(fs::is_symlink(link));
}
#endif

}  // namespace
}  // namespace kebank::tables
