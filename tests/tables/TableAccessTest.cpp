// Table access helpers: the employee-code key and appending to a work file.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/os/Errors.h"
#include "platform/text/CodePage.h"
#include "tables/TableAccess.h"
#include "TestInstall.h"

namespace kebank::tables {
namespace {

namespace fs = std::filesystem;

TEST(TableAccess, UnicKeyIsPaddedToTheFieldWidth) {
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

TEST(TableAccess, AppenderCreatesNothingUntilTheFirstLine) {
  testing::TempDir dir;
  const auto p = dir.path() / "man.txt";
  {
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
TEST(TableAccess, AppenderRefusesALinkOrFifoInPlaceOfTheWorkFile) {
  testing::TempDir dir;
  const auto table = dir.path() / "SPIS.DBF";
  testing::writeFile(table, "table");
  const auto link = dir.path() / "man.txt";
  fs::create_symlink(table, link);
  // A reader is kept on the FIFO so that an appender which opened it would
  // write into it rather than wait.
  const auto fifo = dir.path() / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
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
  EXPECT_LE(::read(reader, &c, 1), 0);
  ::close(reader);
  EXPECT_EQ(testing::readFile(table), "table");
  EXPECT_TRUE(fs::is_symlink(link));
}
#endif

}  // namespace
}  // namespace kebank::tables
