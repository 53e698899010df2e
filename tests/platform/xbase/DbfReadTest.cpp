// Reading the fixture tables through Cursor in file order.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/os/Path.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DayNumber.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/FieldRead.h"
#include "platform/xbase/NtxVerify.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;

std::vector<uint32_t> walkFileOrder(Cursor& c) {
  std::vector<uint32_t> v;
  for (c.goTop(); !c.eof(); c.skip()) v.push_back(c.recNo());
  return v;
}

TEST(DbfRead, EveryFixtureTableHasItsCountsAndLiveRecords) {
  for (const auto& line : readLines(expected("tables.txt"))) {
    const auto f = splitTabs(line);
    ASSERT_EQ(f.size(), 6u);
    SCOPED_TRACE(f[0]);
    auto c = Cursor::open(fixture(f[0] + ".DBF"));
    EXPECT_EQ(c->recCount(), std::stoul(f[1]));
    EXPECT_EQ(c->headerLength(), std::stoul(f[4]));
    EXPECT_EQ(c->recordLength(), std::stoul(f[5]));
    const auto live = readNumbers(expected(f[0] + ".live.txt"));
    EXPECT_EQ(live.size(), std::stoul(f[2]));
    EXPECT_EQ(walkFileOrder(*c), live);
    EXPECT_EQ(c->count(), live.size());
    for (uint32_t n : readNumbers(expected(f[0] + ".deleted.txt"))) {
      c->goTo(n);
      EXPECT_TRUE(c->deleted()) << n;
      EXPECT_EQ(c->recNo(), n);
    }
    // Backwards from the end visits the same records in reverse.
    std::vector<uint32_t> back;
    for (c->goBottom(); !c->bof(); c->skip(-1)) back.push_back(c->recNo());
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, live);
  }
}

TEST(DbfRead, FieldsOfTheEmployeeTable) {
  auto c = Cursor::open(fixture("SPIS.DBF"));
  ASSERT_EQ(c->fields().size(), 78u);
  EXPECT_EQ(c->fields()[0].name, "TAB_N");
  EXPECT_EQ(c->fields()[77].name, "R_K");
  EXPECT_EQ(c->fieldWidth("SURNAME"), 25);
  EXPECT_EQ(c->fieldWidth("unic"), 8);
  EXPECT_EQ(c->fieldWidth("DAT_BORN"), 8);
  EXPECT_EQ(c->fieldWidth("MAN"), 1);
  EXPECT_EQ(c->fieldIndex("Surname"), 2);
  EXPECT_EQ(c->fieldIndex("NOSUCH"), -1);
  EXPECT_THROW(c->fieldString("NOSUCH"), XbaseError);

  c->goTo(1);
  // Without translation the stored 866 bytes come back, trailing blanks cut.
  EXPECT_EQ(c->fieldString("SURNAME"), text::utf8ToCp866("ИВАНИШИНА"));
  c->setTranslate(true);
  EXPECT_EQ(c->fieldString("SURNAME"), text::w("ИВАНИШИНА"));
  EXPECT_EQ(c->fieldString("NAME"), text::w("НИНА"));
  EXPECT_EQ(c->fieldRaw("TAB_N"), "00102   ");
  EXPECT_EQ(c->fieldString("TAB_N"), "00102");
  EXPECT_EQ(c->fieldDate("DAT_BORN"), 28847);  // 23.12.1978
  EXPECT_EQ(c->fieldDate("DATA_OUT"), 0);      // empty date
  EXPECT_EQ(c->fieldInt("PSP_NUMBER"), 637893);
  EXPECT_EQ(c->fieldString("PSP_NUMBER"), "637893");  // stored "    637893"
  EXPECT_EQ(c->fieldString("R_KOEF"), "1.15");
  EXPECT_EQ(c->fieldInt("FACE_PI"), 623082);
  EXPECT_EQ(c->fieldInt("R_KOEF"), 1);  // 1.15, fraction cut
  EXPECT_FALSE(c->fieldBool("MAN"));
  c->goTo(2);
  EXPECT_EQ(c->fieldString("NAME"), text::w("Людмила"));
  EXPECT_EQ(c->fieldInt("INSERT"), 1);
}

TEST(DbfRead, MovementAtTheEnds) {
  auto c = Cursor::open(fixture("SHOP.DBF"));
  const auto live = readNumbers(expected("SHOP.live.txt"));
  c->goTop();
  EXPECT_EQ(c->recNo(), live.front());
  c->skip(-1);
  EXPECT_TRUE(c->bof());
  EXPECT_EQ(c->recNo(), live.front());
  c->goBottom();
  EXPECT_EQ(c->recNo(), live.back());
  c->skip();
  EXPECT_TRUE(c->eof());
  EXPECT_EQ(c->recNo(), c->recCount() + 1);
  EXPECT_EQ(c->fieldString("KOD"), "");  // the blank record past the end
  c->skip(-1);
  EXPECT_FALSE(c->eof());
  EXPECT_EQ(c->recNo(), live.back());
  c->goTop();
  c->skip(3);
  EXPECT_EQ(c->recNo(), live[3]);
  c->skip(-2);
  EXPECT_EQ(c->recNo(), live[1]);
  c->goTo(c->recCount() + 5);
  EXPECT_TRUE(c->eof());
}

TEST(DbfRead, PathsAreFoundWithoutRegardToCaseAndSeparator) {
  TempDir dir;
  std::filesystem::create_directories(dir.path / "Firma" / "Work");
  std::filesystem::copy_file(fixture("SHOP.DBF"), dir.path / "Firma" / "Work" / "shop.dbf");
  auto c = Cursor::open(dir.path.string() + "\\FIRMA\\work\\SHOP.DBF");
  EXPECT_EQ(c->recCount(), 19u);
}

// Paths come from settings written Windows-style; a message names the file
// as the system does, with its own separators.
TEST(DbfRead, MessagesNameTheFileAsTheSystemDoes) {
  TempDir dir;
  const std::filesystem::path year = dir.path / "cen" / "firma" / "work" / "year2024";
  std::filesystem::create_directories(year);
  const std::string written = dir.path.string() + "/cen/firma\\work\\year2024\\spis_fio.dbf";
  const std::string shown = os::toModuleText(std::filesystem::path(year / "spis_fio.dbf").make_preferred());
  try {
    Cursor::open(written);
    FAIL() << "opened";
  } catch (const XbaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Table does not exist.\rFile or directory does not exist.\rFile: " + shown);
    EXPECT_EQ(e.file(), shown);
#ifndef _WIN32
    EXPECT_EQ(shown.find('\\'), std::string::npos);
#endif
  }
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(DbfRead, OpenErrorsNameTheFile) {
  TempDir dir;
  const std::string missing = dir.file("NOPE.DBF");
  try {
    Cursor::open(missing);
    FAIL();
  } catch (const XbaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Table does not exist.\rFile or directory does not exist.\rFile: " + missing);
  }
  // Anything but a regular file in a table's place is refused at once: a
  // FIFO without a writer would otherwise stall the open for good.
  std::filesystem::create_directory(dir.path / "ADIR.DBF");
  ASSERT_EQ(::mkfifo(dir.file("PIPE.DBF").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir.path / "PIPE.DBF", dir.path / "TOPIPE.DBF");
  for (const char* name : {"ADIR.DBF", "PIPE.DBF", "TOPIPE.DBF", "/dev/null"}) {
    SCOPED_TRACE(name);
    const std::string p = name[0] == '/' ? std::string(name) : dir.file(name);
    try {
      Cursor::open(p);
      FAIL();
    } catch (const XbaseError& e) {
      ASSERT_EQ(std::string(e.what()), text::w("На месте файла ") + p +
                                           text::w(" находится не обычный файл (канал, устройство или каталог)"));
    }
  }
  // The data directory may be reached through links: a link to a table is
  // followed.
  std::filesystem::create_directory(dir.path / "real");
  std::filesystem::copy_file(fixture("SHOP.DBF"), dir.path / "real" / "SHOP.DBF");
  std::filesystem::create_directory_symlink(dir.path / "real", dir.path / "data");
  std::filesystem::create_symlink(dir.path / "data" / "SHOP.DBF", dir.path / "LINKED.DBF");
  EXPECT_EQ(Cursor::open(dir.file("LINKED.DBF"))->recCount(), 19u);
}
#endif

TEST(DbfRead, CorruptHeadersAreRefused) {
  TempDir dir;
  const std::string good = readFile(fixture("SHOP.DBF"));
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", ""});
  cases.push_back({"cut inside the header", good.substr(0, 40)});
  std::string s = good;
  s[0] = 0x44;
  cases.push_back({"not a dBase III version", s});
  s = good;
  s[10] = 5, s[11] = 0;  // record length shorter than the fields
  cases.push_back({"record length too small", s});
  s = good;
  s[8] = 0x10, s[9] = 0;  // header length below 33
  cases.push_back({"header length too small", s});
  s = good;
  s[8] = static_cast<char>(0xFF), s[9] = static_cast<char>(0xFF);
  cases.push_back({"header length beyond the file", s});
  s = good;
  s[32 + 16] = 0;  // first field of width 0
  cases.push_back({"zero-width field", s});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = dir.file(std::string("BAD") + std::to_string(&c - cases.data()) + ".DBF");
    std::ofstream(p, std::ios::binary) << c.bytes;
    EXPECT_THROW(Cursor::open(p), XbaseError);
  }
}

// A table is read only when its file agrees with its header; the message
// names the table and what disagrees. What dBase, Clipper and Harbour write
// (with or without the end-of-file byte, with or without the 0x00 after the
// field terminator) still opens.
TEST(DbfRead, TablesThatDisagreeWithThemselvesAreRefused) {
  TempDir dir;
  const std::string good = readFile(fixture("SHOP.DBF"));  // header 98, records of 49, 19 of them, then 0x1A
  const size_t headerLen = 98, recLen = 49;
  const std::string shorter = text::w("файл короче, чем указано в заголовке");
  const std::string longer = text::w("файл длиннее, чем указано в заголовке");
  const std::string badRecLen = text::w("длина записи не соответствует полям");
  const std::string badHeadLen = text::w("длина заголовка не соответствует числу полей");
  auto with = [&](auto change) {
    std::string s = good;
    change(s);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;  // empty: tolerated, the 19 records read as from the original
  } cases[] = {
      {"cut inside a record", good.substr(0, headerLen + 5 * recLen + 20), shorter},
      {"cut at a record's end", good.substr(0, headerLen + 5 * recLen), shorter},
      {"bytes after the end-of-file byte", good + "XYZ", longer},
      {"a record past the count", with([&](std::string& s) { s.insert(s.size() - 1, good.substr(headerLen, recLen)); }),
       longer},
      {"a last byte that is not the end-of-file byte", with([](std::string& s) { s.back() = ' '; }), longer},
      {"a count one too high", with([](std::string& s) { s[4] = 20; }), shorter},
      {"a count one too low", with([](std::string& s) { s[4] = 18; }), longer},
      {"a record length one too long", with([](std::string& s) { s[10] = 50; }), badRecLen},
      {"a record length one too short", with([](std::string& s) { s[10] = 48; }), badRecLen},
      {"a header length into the records", with([](std::string& s) { s[8] = 99; }), badHeadLen},
      {"a header length short of the fields", with([](std::string& s) { s[8] = 66; }), badHeadLen},
      {"no end-of-file byte", good.substr(0, good.size() - 1), ""},
      {"an end-of-file byte after the field terminator", with([](std::string& s) { s[97] = 0x1A; }), ""},
      {"the dBase header without the 0x00 pad",
       with([](std::string& s) {
         s.erase(97, 1);
         s[8] = 97;
       }),
       ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string p = dir.file("T" + std::to_string(&k - cases) + ".DBF");
    std::ofstream(p, std::ios::binary) << k.bytes;
    if (k.reason.empty()) {
      auto c = Cursor::open(p);
      EXPECT_EQ(c->recCount(), 19u);
      EXPECT_EQ(c->count(), 17u);
      c->goTo(19);
      auto ref = Cursor::open(fixture("SHOP.DBF"));
      ref->goTo(19);
      EXPECT_EQ(c->fieldRaw("NAME"), ref->fieldRaw("NAME"));
      continue;
    }
    try {
      Cursor::open(p);
      ADD_FAILURE() << "opened";
    } catch (const DamagedTableError& e) {
      EXPECT_EQ(e.reason, k.reason);
      EXPECT_EQ(std::string(e.what()), text::w("Таблица ") + p + text::w(" повреждена: ") + k.reason +
                                           text::w(". Восстановите её в программе расчёта зарплаты или из резервной копии."));
    }
  }
}

// A record whose first byte is neither blank nor '*' (zeros left by a crash,
// or records shifted) stops the read that reaches it.
TEST(DbfRead, RecordWithoutDeletionFlagIsRefusedWhenRead) {
  TempDir dir;
  std::string s = readFile(fixture("SHOP.DBF"));
  std::fill_n(s.begin() + 98 + 7 * 49, 49, '\0');  // record 8 zeroed
  const std::string p = dir.file("ZERO.DBF");
  std::ofstream(p, std::ios::binary) << s;
  auto c = Cursor::open(p);
  c->goTo(7);
  EXPECT_EQ(c->recNo(), 7u);
  EXPECT_THROW(c->goTo(8), DamagedTableError);
  EXPECT_THROW(c->count(), DamagedTableError);
  EXPECT_THROW(
      {
        for (c->goTop(); !c->eof(); c->skip()) {
        }
      },
      DamagedTableError);
}

// Every table the fixtures hold, as other engines wrote them, passes.
TEST(DbfRead, FixtureTablesAgreeWithThemselves) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(fixture(""))) {
    std::string ext = e.path().extension().string();
    for (auto& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (ext != ".DBF") continue;
    SCOPED_TRACE(e.path().string());
    const auto r = verifyTable(e.path().string());
    EXPECT_TRUE(r.problems.empty()) << text::cp1251ToUtf8(r.problems.front());
    EXPECT_EQ(r.keys, Cursor::open(e.path().string())->recCount());
  }
}

// Reopening is cheap because parsed headers are kept, but a table changed on
// disk (replaced, or grown in place by the payroll program) is read afresh.
TEST(DbfRead, ReopenSeesTheTableAsItIsOnDisk) {
  TempDir dir;
  const std::string p = dir.file("GROW.DBF");
  auto make = [&](int n) {
    auto w = DbfWriter::create(p, {{"K", 'C', 4, 0}});
    for (int i = 0; i < n; ++i) w->appendRaw({std::to_string(i)});
    w->close();
  };
  make(3);
  EXPECT_EQ(Cursor::open(p)->recCount(), 3u);
  make(5);  // a new file under the same name
  EXPECT_EQ(Cursor::open(p)->recCount(), 5u);
  {
    // Grown in place: one more record and the count in the header.
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(66 + 5 * 5);  // header of one field, five records of five bytes
    f.write(" 77  \x1a", 6);
    f.seekp(4);
    const char count[4] = {6, 0, 0, 0};
    f.write(count, 4);
  }
  auto c = Cursor::open(p);
  ASSERT_EQ(c->recCount(), 6u);
  c->goTo(6);
  EXPECT_EQ(c->fieldString("K"), "77");
}

// The rules by which a field's text becomes a number: the engine's own
// (up to the first other character), the exact whole number of identifiers,
// and the fixed-point amounts.
TEST(FieldRead, NumberTextsByEachRule) {
  struct Case {
    std::string_view text;
    int64_t whole;
    int32_t exact;
    int64_t fixed;
  };
  const Case cases[] = {
      {"000127", 127, 127, 1270000},
      {"   42", 42, 42, 420000},
      {"  -7.25", -7, 0, -72500},
      {"+5", 5, 5, 50000},
      {"3A", 3, 0, 0},
      {"", 0, 0, 0},
      {"     ", 0, 0, 0},
      {"99999999999", 99999999999, 0, 999999999990000},
      {"1 234,5", 1, 0, 12345000},
      {std::string_view("12\0\0", 4), 12, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseWhole(c.text), c.whole) << c.text;
    EXPECT_EQ(parseWholeExact(c.text), c.exact) << c.text;
    EXPECT_EQ(parseFixedField(c.text), c.fixed) << c.text;
  }
}

TEST(DayNumber, ConversionsAgreeWithTheCalendar) {
  EXPECT_EQ(dayNumberFromDtos("20240301"), 45352);
  EXPECT_EQ(dayNumberFromDtos("20230229"), 0);  // no such day
  EXPECT_EQ(dayNumberFromDtos("00000000"), 0);
  EXPECT_EQ(dayNumberFromDtos("        "), 0);
  EXPECT_EQ(dayNumberFromDtos("2024011"), 0);
  EXPECT_EQ(dtosFromDayNumber(45352), "20240301");
  EXPECT_EQ(dtosFromDayNumber(0), "        ");
  for (int32_t n : {1, 59, 60, 61, 36525, 45351, 2958465}) EXPECT_EQ(dayNumberFromDtos(dtosFromDayNumber(n)), n) << n;
}

}  // namespace
}  // namespace kebank::xbase
