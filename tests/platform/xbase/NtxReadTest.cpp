// Reading the fixture indexes: order, seeks and header, as the fixture
// engine answered them.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>

#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;

// Pairs an index file with the table it was built over; openWithIndex opens the table named by
// table plus ".DBF" and attaches the index to it.
struct IndexFixture {
  const char* ntx;
  const char* table;
};
// Every FixtureIndex test runs once for each of these fourteen entries. Several indexes share one
// table, so the same records are checked under different orders.
const IndexFixture kIndexes[] = {
    {"spis_fio.ntx", "SPIS"},     {"spis_otf.ntx", "SPIS"},         {"spis_uni.ntx", "SPIS"},
    {"ext_spis.ntx", "EXT_SPIS"}, {"ank.ntx", "ANK"},               {"SHOP.NTX", "SHOP"},
    {"spr_yder.ntx", "SPR_YDER"}, {"yder_ved.ntx", "SPR_YDER"},     {"spr_yder_kod.ntx", "SPR_YDER"},
    {"BIK.NTX", "BIK"},           {"spis_psp.ntx", "SPIS"},         {"spis_born.ntx", "SPIS"},
    {"spis_fiod.ntx", "SPIS"},    {"spis_ins.ntx", "SPIS"},
};

// Opens the table, attaches the single index and makes it the active order.
// OrdersAndSeekWithoutAnIndex shows that order() stays 0 after indexes are opened, so without
// setOrder(1) there would be no index order to walk or seek.
std::unique_ptr<Cursor> openWithIndex(const IndexFixture& f) {
  auto c = Cursor::open(fixture(std::string(f.table) + ".DBF"));
  c->openIndex(fixture(f.ntx));
  c->setOrder(1);
  return c;
}

// Collects record numbers from goTop until eof and leaves the cursor at eof, so callers position
// it again before reading recNo.
std::vector<uint32_t> walk(Cursor& c) {
  std::vector<uint32_t> v;
  for (c.goTop(); !c.eof(); c.skip()) v.push_back(c.recNo());
  return v;
}

class FixtureIndex : public ::testing::TestWithParam<IndexFixture> {};

TEST_P(FixtureIndex, WalksInTheEnginesOrder) {
  auto c = openWithIndex(GetParam());
  const auto order = readNumbers(expected(std::string(GetParam().ntx) + ".order.txt"));
  EXPECT_EQ(walk(*c), order);
  EXPECT_EQ(c->count(), order.size());  // a FOR condition counts too
  std::vector<uint32_t> back;
  // Walking back from goBottom with skip(-1) until bof, then reversing, must give the same list as
  // the forward walk, so both directions agree on the order.
  for (c->goBottom(); !c->bof(); c->skip(-1)) back.push_back(c->recNo());
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, order);
  // With deleted records shown, the walk is compared to its own reference list in order-all.txt,
  // not to order.txt.
  c->setShowDeleted(true);
  EXPECT_EQ(walk(*c), readNumbers(expected(std::string(GetParam().ntx) + ".order-all.txt")));
}

TEST_P(FixtureIndex, SkipsFromARecordReachedByNumber) {
  auto c = openWithIndex(GetParam());
  const auto order = readNumbers(expected(std::string(GetParam().ntx) + ".order.txt"));
  // Each probe needs a neighbour on both sides. Position 1 has order[0] before it, and size()-2
  // has the last entry after it; with 10 records the probes are positions 1, 5 and 8.
  ASSERT_GE(order.size(), 3u);
  for (size_t i : {size_t(1), order.size() / 2, order.size() - 2}) {
    // goTo positions by record number, so each skip that follows starts from a record not reached
    // through the index walk.
    c->goTo(order[i]);
    c->skip();
    EXPECT_EQ(c->recNo(), order[i + 1]);
    c->goTo(order[i]);
    c->skip(-1);
    EXPECT_EQ(c->recNo(), order[i - 1]);
  }
}

TEST_P(FixtureIndex, SeeksAsTheEngineDid) {
  auto c = openWithIndex(GetParam());
  for (const auto& line : readLines(expected(std::string(GetParam().ntx) + ".seek.txt"))) {
    // A seek line holds the key in hex, T when the engine found it, and the record number the
    // engine was left on.
    const auto f = splitTabs(line);
    ASSERT_EQ(f.size(), 3u);
    const bool found = c->seek(fromHex(f[0]));
    EXPECT_EQ(found, f[1] == "T") << "key " << f[0];
    // The record number is checked on misses too, and eof must be set exactly when the key was not
    // found.
    EXPECT_EQ(c->recNo(), std::stoul(f[2])) << "key " << f[0];
    EXPECT_EQ(c->eof(), !found);
  }
}

TEST_P(FixtureIndex, HeaderAsTheEngineReportsIt) {
  auto c = openWithIndex(GetParam());
  std::map<std::string, std::string> info;
  // A line without a tab yields an empty value.
  for (const auto& line : readLines(expected(std::string(GetParam().ntx) + ".info.txt"))) {
    const auto f = splitTabs(line);
    info[f[0]] = f.size() > 1 ? f[1] : "";
  }
  const IndexInfo i = c->indexInfo(1);
  EXPECT_EQ(i.keyExpr, info["key"]);
  EXPECT_EQ(i.forExpr, info["for"]);
  EXPECT_EQ(i.unique, info["unique"] == "T");
  EXPECT_EQ(i.descending, info["descending"] == "T");
  // keyType is a single character, so it is widened to a one-character string to compare with the
  // reference text.
  EXPECT_EQ(std::string(1, i.keyType), info["keytype"]);
  EXPECT_EQ(i.keySize, std::stoi(info["keysize"]));
  EXPECT_EQ(i.keyDecimals, std::stoi(info["keydec"]));
}

// The fixture engine's own check with SET DELETED OFF: the order, and every
// record's own key sought.
TEST_P(FixtureIndex, CheckWithDeletedShown) {
  auto c = openWithIndex(GetParam());
  c->setShowDeleted(true);
  // The reference file holds an "order" line with a count, that many record numbers, a "seekown"
  // line with a count, that many seek lines, then "end".
  const auto lines = readLines(expected(std::string("checkntx/") + GetParam().ntx + ".txt"));
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind("order\t", 0) != 0) ++i;
  ASSERT_LT(i, lines.size());
  const size_t n = std::stoul(splitTabs(lines[i++])[1]);
  std::vector<uint32_t> order;
  for (size_t k = 0; k < n; ++k) order.push_back(static_cast<uint32_t>(std::stoul(lines[i++])));
  EXPECT_EQ(walk(*c), order);
  // The ASSERT does not advance i, so the seekown count is read from this same line below.
  ASSERT_EQ(splitTabs(lines[i])[0], "seekown");
  const size_t m = std::stoul(splitTabs(lines[i++])[1]);
  for (size_t k = 0; k < m; ++k, ++i) {
    const auto f = splitTabs(lines[i]);
    // f[0] is the record whose key was sought and only labels failures; the expected landing
    // record is f[3].
    const bool found = c->seek(fromHex(f[1]));
    EXPECT_EQ(found, f[2] == "T") << "record " << f[0];
    EXPECT_EQ(c->recNo(), std::stoul(f[3])) << "record " << f[0];
  }
  // Checks that the seekown count matched the lines that follow it.
  EXPECT_EQ(lines[i], "end");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureIndex, ::testing::ValuesIn(kIndexes),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "spis_fio.ntx" becomes "spis_fio_ntx".
                           std::string n = info.param.ntx;
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(NtxRead, OrdersAndSeekWithoutAnIndex) {
  auto c = Cursor::open(fixture("SPIS.DBF"));
  EXPECT_FALSE(c->seek("02385628"));  // no order: not found
  c->openIndex(fixture("spis_fio.ntx"));
  c->openIndex(fixture("spis_uni.ntx"));
  EXPECT_EQ(c->orderCount(), 2);
  EXPECT_EQ(c->order(), 0);
  // Orders are numbered in the sequence the indexes were opened, so 2 is spis_uni.ntx.
  c->setOrder(2);
  EXPECT_TRUE(c->seek("02385628"));
  EXPECT_EQ(c->recNo(), 1u);
  // A change of order keeps the record and continues from it in the new order.
  c->setOrder(1);
  EXPECT_EQ(c->recNo(), 1u);
  const auto fio = readNumbers(expected("spis_fio.ntx.order.txt"));
  // Finds record 1's position in the spis_fio order. The skip must land on the entry after it,
  // which shows the cursor continued from record 1 instead of restarting at the top.
  const size_t at = std::find(fio.begin(), fio.end(), 1u) - fio.begin();
  c->skip();
  EXPECT_EQ(c->recNo(), fio[at + 1]);
  // Only two orders exist, so order 3 is refused.
  EXPECT_THROW(c->setOrder(3), XbaseError);
  c->closeIndexes();
  EXPECT_EQ(c->orderCount(), 0);
  EXPECT_FALSE(c->seek("02385628"));
}

TEST(NtxRead, SeekTranslatesWindowsKeys) {
  auto c = Cursor::open(fixture("SPIS.DBF"));
  c->openIndex(fixture("spis_fio.ntx"));
  c->setOrder(1);
  c->setTranslate(true);
  ASSERT_TRUE(c->seek(text::w("ИВАНИШИНА")));
  // The field is uppercased with upper1251 before comparing, so the check holds whatever case the
  // stored surname has.
  EXPECT_EQ(text::upper1251(c->fieldString("SURNAME")), text::w("ИВАНИШИНА"));
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(NtxRead, MissingAndDamagedIndexes) {
  TempDir dir;
  auto c = Cursor::open(fixture("SHOP.DBF"));
  const std::string missing = dir.file("none.ntx");
  try {
    c->openIndex(missing);
    FAIL();
  } catch (const XbaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Index file does not exist.\rFile: " + missing);
  }
  // A FIFO or directory in an index's place is refused at once, not waited on.
  const std::string pipe = dir.file("pipe.ntx");
  // A FIFO blocks a reader until a writer opens it, so a refusal made after trying to read would
  // hang this test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  std::filesystem::create_directory(dir.path / "adir.ntx");
  for (const std::string& p : {dir.file("adir.ntx"), pipe}) {
    try {
      c->openIndex(p);
      ADD_FAILURE() << p;
    } catch (const XbaseError& e) {
      ASSERT_EQ(std::string(e.what()), text::w("На месте файла ") + p +
                                           text::w(" находится не обычный файл (канал, устройство или каталог)"));
    }
  }
  // Each header case copies the sound BIK.NTX, overwrites bytes at offset at, and expects
  // openIndex itself to throw.
  const std::string good = readFile(fixture("BIK.NTX"));
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
  } cases[] = {
      {"bad signature", 0, std::string("\x09\x00", 2)},
      {"root beyond the file", 4, std::string("\x00\x40\x00\x00", 4)},
      {"root not on a page", 4, std::string("\x10\x0c\x00\x00", 4)},
      {"item size not key size + 8", 12, std::string("\x20\x00", 2)},
      {"zero key size", 14, std::string("\x00\x00", 2)},
      {"too many items for a page", 18, std::string("\xff\x00", 2)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::string s = good;
    // replace with as many bytes as it removes keeps the file length unchanged.
    s.replace(k.at, k.bytes.size(), k.bytes);
    const std::string p = dir.file("bad.ntx");
    // The temporary stream is flushed and closed at the end of the statement, before openIndex
    // reads the file.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
    EXPECT_THROW(c->openIndex(p), XbaseError);
  }
  // Damage inside the tree shows when the pages are read.
  const uint32_t root = 3072;
  struct PageCase {
    const char* what;
    size_t at;
    std::string bytes;
  } pages[] = {
      {"key count above the page's maximum", root, std::string("\x40\x00", 2)},
      {"item offset past the page", root + 2, std::string("\xfe\x03", 2)},
      {"child beyond the file", root + 108, std::string("\x00\x00\x01\x00", 4)},
      {"child pointing at its own page", root + 108, std::string("\x00\x0c\x00\x00", 4)},
  };
  // The page cases are expected to pass openIndex and to fail only once the walk reads the pages.
  auto bik = Cursor::open(fixture("BIK.DBF"));
  for (const auto& k : pages) {
    SCOPED_TRACE(k.what);
    std::string s = good;
    s.replace(k.at, k.bytes.size(), k.bytes);
    // Each page case gets its own file, badpage0.ntx to badpage3.ntx, taken from its position in
    // pages.
    const std::string p = dir.file(std::string("badpage") + std::to_string(&k - pages) + ".ntx");
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
    // Closing the previous index keeps a single order, so setOrder(1) selects the file just
    // written.
    bik->closeIndexes();
    bik->openIndex(p);
    bik->setOrder(1);
    // The walk is capped at 1000 skips, so a tree that loops without throwing ends the test as a
    // failure instead of hanging it.
    EXPECT_THROW(
        {
          bik->goTop();
          for (int i = 0; i < 1000 && !bik->eof(); ++i) bik->skip();
        },
        XbaseError);
  }
}
#endif

}  // namespace
}  // namespace kebank::xbase
