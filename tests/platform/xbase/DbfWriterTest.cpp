// Creating tables as Clipper does: the same bytes as the fixture engine's.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;
namespace fs = std::filesystem;

// Each entry gives a field's name, type letter, width and decimal places, in the order they appear
// in the pdv/register fixture table.
const std::vector<FieldDef> kRegister = {
    {"SBK_NUM", 'C', 20, 0}, {"SBK_SUM", 'N', 18, 2}, {"SBK_FIO", 'C', 40, 0},
    {"SBK_PAS", 'C', 20, 0}, {"SBK_COR", 'C', 20, 0}, {"COMPANY", 'N', 15, 0},
    {"CEH", 'N', 15, 0},     {"TABNOM", 'N', 15, 0},  {"VZS", 'N', 13, 2}};
const std::vector<FieldDef> kOpening = {
    {"FIO", 'C', 40, 0},      {"SEX", 'C', 1, 0},        {"BIRTHDAY", 'D', 8, 0},  {"ADRESS", 'C', 80, 0},
    {"PHONE", 'C', 20, 0},    {"COMPANY", 'N', 15, 0},   {"CEH", 'N', 15, 0},      {"TABNOM", 'N', 15, 0},
    {"LATFIO", 'C', 40, 0},   {"FAMILY", 'N', 15, 0},    {"JOB", 'C', 40, 0},      {"JOBPHONE", 'C', 20, 0},
    {"RESIDENT", 'L', 1, 0},  {"RESADDRESS", 'C', 80, 0}, {"PASNOM", 'C', 20, 0},  {"PASDAT", 'D', 8, 0},
    {"PASPLACE", 'C', 100, 0}};
// With these four fields a record is 1 + 20 + 2 + 3 + 20 = 46 bytes (the first byte is the
// deletion flag), and the header is 32 + 4 * 32 + 2 = 162 bytes.
const std::vector<FieldDef> kReissue = {
    {"PAN", 'C', 20, 0}, {"MBR", 'N', 2, 0}, {"REASON", 'N', 3, 0}, {"ACCOUNT", 'C', 20, 0}};

// A layout pairs a fixture's base name with its fields. The name picks both the dump under
// expected/pdv and the table under fixtures/pdv.
struct Layout {
  const char* name;
  const std::vector<FieldDef>* fields;
};
const Layout kLayouts[] = {{"register", &kRegister}, {"opening", &kOpening}, {"reissue", &kReissue}};

// Rebuilds each fixture table from its dump (stored bytes per field): the
// result must be the fixture file byte for byte.
TEST(DbfWriter, WritesTheSameBytesAsTheFixtureEngine) {
  TempDir dir;
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const std::string out = dir.file(std::string(l.name) + ".dbf");
    // The date is given explicitly, because a byte-for-byte comparison needs every header byte
    // fixed.
    auto w = DbfWriter::create(out, *l.fields, {2025, 6, 30});
    // Each dump line holds one record's stored field texts, separated by tabs. appendRaw takes
    // them as they stand, with no conversion.
    for (const auto& line : readLines(expected(std::string("pdv/") + l.name + ".dump.txt")))
      w->appendRaw(splitTabs(line));
    // The file only reaches its final name at close, so it must be closed before it is read back.
    w->close();
    EXPECT_EQ(readFile(out), readFile(fixture(std::string("pdv/") + l.name + ".dbf")));
  }
}

TEST(DbfWriter, TypedValuesAreStoredAsTheDriverStoresThem) {
  TempDir dir;
  const std::string p = dir.file("T.DBF");
  auto w = DbfWriter::create(p, {{"T", 'C', 6, 0}, {"N", 'N', 10, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"I", 'N', 6, 0}});
  w->appendBlank();
  w->setText(0, "longer text");
  // 152305000 at scale 4 is 15230.5000, which is stored with the field's 2 decimals, right-aligned
  // in width 10.
  w->setScaled(1, 152305000, 4);  // 15230.50 in ten-thousandths
  // 45352 is the day number that DayNumber maps to 20240301.
  w->setDate(2, 45352);
  w->setLogical(3, true);
  w->setInteger(4, 127);
  w->appendBlank();
  w->setText(0, "ab");
  // -55 at scale 1 is -5.5, stored as "     -5.50".
  w->setScaled(1, -55, 1);
  // Day number 0 is the empty date, stored as eight blanks.
  w->setDate(2, 0);
  w->setLogical(3, false);
  // Fields never set stay blank, with no zero or F filled in, as the checks on record 3 show.
  w->appendBlank();  // never written: all blank
  EXPECT_EQ(w->recCount(), 3u);
  w->close();

  auto c = Cursor::open(p);
  c->goTo(1);
  EXPECT_EQ(c->fieldRaw("T"), "longer");
  EXPECT_EQ(c->fieldRaw("N"), "  15230.50");
  EXPECT_EQ(c->fieldRaw("D"), "20240301");
  EXPECT_EQ(c->fieldRaw("L"), "T");
  EXPECT_EQ(c->fieldRaw("I"), "   127");
  c->goTo(2);
  EXPECT_EQ(c->fieldRaw("T"), "ab    ");
  EXPECT_EQ(c->fieldRaw("N"), "     -5.50");
  EXPECT_EQ(c->fieldRaw("D"), "        ");
  EXPECT_EQ(c->fieldRaw("L"), "F");
  // The integer field was never set on record 2, so it stays blank.
  EXPECT_EQ(c->fieldRaw("I"), "      ");
  c->goTo(3);
  EXPECT_EQ(c->fieldRaw("N"), "          ");
  EXPECT_EQ(c->fieldRaw("L"), " ");
}

// formatDbfNumber reads value / 10^scale, rounds it half away from zero to the given decimals and
// right-aligns it in the width. A result wider than the width becomes all '*'. For example, 1999
// at scale 3 is 1.999, which gives "2.00"; -9999 needs 5 characters, so width 4 gives "****".
TEST(DbfWriter, NumberFormatting) {
  struct Case {
    int64_t value;
    int scale, width, decimals;
    const char* text;
  } cases[] = {
      {152305000, 4, 18, 2, "          15230.50"},
      {0, 4, 13, 2, "         0.00"},
      {-40, 4, 10, 2, "      0.00"},     // -0.004 rounds to zero, no sign
      {-25, 1, 6, 0, "    -3"},          // half away from zero
      {25, 1, 6, 0, "     3"},
      {1999, 3, 10, 2, "      2.00"},
      {5, 2, 6, 2, "  0.05"},
      {1234567899, 2, 10, 2, "**********"},  // does not fit
      {99999, 0, 5, 0, "99999"},
      {-9999, 0, 4, 0, "****"},
      {INT64_MIN, 0, 20, 0, "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDbfNumber(c.value, c.scale, c.width, c.decimals), c.text) << c.value;
}

TEST(DbfWriter, NothingAppearsUnderTheFinalNameUnlessClosed) {
  TempDir dir;
  const std::string p = dir.file("ZURE.DBF");
  {
    auto w = DbfWriter::create(p, kReissue);
    w->appendBlank();
  }  // abandoned
  EXPECT_TRUE(fs::is_empty(dir.path));

  // A finished table replaces the old file only at close.
  std::ofstream(p) << "old";
  auto w = DbfWriter::create(p, kReissue);
  w->appendBlank();
  // Until close, the old file stays readable under the name.
  EXPECT_EQ(readFile(p), "old");
  w->close();
  // 162 header bytes, one record of 46 bytes, and the end-of-file byte.
  EXPECT_EQ(fs::file_size(p), 162u + 46u + 1u);
  // A single entry means no work file was left beside the table.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(DbfWriter, RefusesBadLayoutsAndMissingDirectories) {
  TempDir dir;
  EXPECT_THROW(DbfWriter::create(dir.file("A.DBF"), {}), XbaseError);
  // A 12-character field name is refused.
  EXPECT_THROW(DbfWriter::create(dir.file("A.DBF"), {{"TOOLONGNAME1", 'C', 5, 0}}), XbaseError);
  EXPECT_THROW(DbfWriter::create(dir.file("A.DBF"), {{"A", 'M', 10, 0}}), XbaseError);
  EXPECT_THROW(DbfWriter::create(dir.file("A.DBF"), {{"A", 'C', 0, 0}}), XbaseError);
  // "A" and "a" count as the same name, so the layout has a duplicate.
  EXPECT_THROW(DbfWriter::create(dir.file("A.DBF"), {{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}), XbaseError);
  // A numeric field of width 3 with 2 decimals is refused.
  EXPECT_THROW(DbfWriter::create(dir.file("A.DBF"), {{"A", 'N', 3, 2}}), XbaseError);
  EXPECT_THROW(DbfWriter::create(dir.file("nodir/A.DBF"), kReissue), XbaseError);
  // No refused create leaves a file behind.
  EXPECT_TRUE(fs::is_empty(dir.path));
}

// Deletion marks reach records already flushed to the file as well as those
// still in the write buffer.
TEST(DbfWriter, DeleteAcrossTheWriteBuffer) {
  TempDir dir;
  const std::string p = dir.file("BIG.DBF");
  // A record is 1 + 7 + 200 = 208 bytes, so 20000 records make about 4,160,000 bytes.
  auto w = DbfWriter::create(p, {{"N", 'N', 7, 0}, {"PAD", 'C', 200, 0}});
  const uint32_t total = 20000;  // about 4 MB: several flushes of the buffer
  for (uint32_t i = 1; i <= total; ++i) {
    w->appendBlank();
    w->setInteger(0, i);
  }
  // setDeleted takes a record number and reaches records written long before the current one.
  for (uint32_t i = 3; i <= total; i += 3) w->setDeleted(i);
  // Passing false clears a mark set earlier, so record 6 ends up live.
  w->setDeleted(6, false);
  w->close();
  auto c = Cursor::open(p);
  ASSERT_EQ(c->recCount(), total);
  for (uint32_t i = 1; i <= total; ++i) {
    c->goTo(i);
    ASSERT_EQ(c->fieldInt("N"), static_cast<int32_t>(i));
    ASSERT_EQ(c->deleted(), i % 3 == 0 && i != 6) << i;
  }
}

}  // namespace
}  // namespace kebank::xbase
