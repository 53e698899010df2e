// The page store under the table and index readers: pages read once, a
// bounded store, files changed on disk seen once the owner drops the pages,
// and a file cut short failing as it did without the store.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/PageCache.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {

namespace fs = std::filesystem;

const std::vector<FieldDef> kFields = {{"UNIC", 'C', 8, 0}, {"PAD", 'C', 200, 0}};
constexpr uint32_t kRecords = 400;  // about five blocks of the store

std::string code(uint32_t i) {
  std::string s = std::to_string(kRecords - i);  // keys in the reverse of file order
  return std::string(8 - s.size(), '0') + s;
}

// A table whose records are read in an order other than the file's, and its index.
struct Table {
  testing::TempDir dir;
  std::string path = (dir.path / "T.DBF").string();
  std::string index = (dir.path / "t.ntx").string();
  Table() {
    auto w = DbfWriter::create(path, kFields, HeaderDate{2025, 1, 1});
    for (uint32_t i = 1; i <= kRecords; ++i) w->appendRaw({code(i), "x"});
    w->close();
    Cursor::open(path)->createIndex(index, "UNIC");
  }
  std::unique_ptr<Cursor> open() const {
    auto c = Cursor::open(path);
    c->openIndex(index);
    c->setOrder(1);
    return c;
  }
  // Overwrites the first byte of the record's PAD field in place, as another program would.
  void poke(uint32_t recNo, char value) const {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto header = static_cast<std::streamoff>(32 + 32 * kFields.size() + 2);
    f.seekp(header + static_cast<std::streamoff>(recNo - 1) * (1 + 8 + 200) + 1 + 8);
    f.put(value);
  }
};

uint32_t walk(Cursor& c) {
  uint32_t n = 0;
  for (c.goTop(); !c.eof(); c.skip(1)) ++n;
  return n;
}

TEST(PageStore, PagesAreReadOnceAndTheStoreKeepsItsBudget) {
  Table t;
  auto c = t.open();
  ASSERT_EQ(walk(*c), kRecords);
  const uint64_t tableBlocks = c->tableBlocksRead(), indexBlocks = c->indexPagesRead();
  EXPECT_GE(tableBlocks, 1u);
  EXPECT_LE(tableBlocks, fs::file_size(t.path) / PagedFile::kBlockSize + 1);  // each block once
  for (uint32_t i = 1; i <= kRecords; i += 37) EXPECT_TRUE(c->seek(code(i)));
  EXPECT_EQ(walk(*c), kRecords);
  EXPECT_EQ(c->tableBlocksRead(), tableBlocks);
  EXPECT_EQ(c->indexPagesRead(), indexBlocks);

  // Two tables in a store that keeps either one but not both: blocks leave
  // as others come, and the reads stay right.
  const size_t budget = pageCacheBudget();
  const size_t size = static_cast<size_t>(fs::file_size(t.path));
  setPageCacheBudget(size * 3 / 2);
  EXPECT_LE(pageCacheBytes(), size * 3 / 2);
  Table other;
  auto o = other.open();
  EXPECT_EQ(walk(*o), kRecords);
  EXPECT_LE(pageCacheBytes(), size * 3 / 2);
  EXPECT_EQ(walk(*c), kRecords);
  EXPECT_GT(c->tableBlocksRead(), tableBlocks);
  EXPECT_LE(pageCacheBytes(), size * 3 / 2);
  // A table larger than the store could keep is read as asked, never kept.
  setPageCacheBudget(size / 2);
  EXPECT_EQ(walk(*c), kRecords);
  EXPECT_LE(pageCacheBytes(), size / 2);
  setPageCacheBudget(budget);
}

TEST(PageStore, AChangeOnDiskIsSeenOnceThePagesAreDropped) {
  Table t;
  auto c = t.open();
  const int pad = c->fieldIndex("PAD");
  c->goTo(kRecords);
  EXPECT_EQ(c->fieldStringAt(pad), "x");
  EXPECT_TRUE(c->filesUnchanged());
  t.poke(kRecords, 'y');
  EXPECT_FALSE(c->filesUnchanged());
  c->goTo(kRecords);
  EXPECT_EQ(c->fieldStringAt(pad), "x");  // the kept page, until its owner drops it
  c->dropCachedPages();
  EXPECT_TRUE(c->filesUnchanged());
  c->goTo(kRecords);
  EXPECT_EQ(c->fieldStringAt(pad), "y");
  EXPECT_EQ(walk(*c), kRecords);
}

TEST(PageStore, ATableCutShortAfterOpenFailsAsBefore) {
  Table t;
  auto c = t.open();
  c->goTo(200);
  const uint64_t cut = 32 + 32 * kFields.size() + 2 + 10 * (1 + 8 + 200);
  auto expectReadError = [&](uint32_t recNo) {
    try {
      c->goTo(recNo);
      ADD_FAILURE() << "record " << recNo << " of a table cut short was read";
    } catch (const XbaseError& e) {
      EXPECT_EQ(std::string(e.what()), "Read error.\rFile: " + t.path);
    }
  };
  fs::resize_file(t.path, cut);
  EXPECT_FALSE(c->filesUnchanged());  // what the owner looks at before it trusts the kept pages
  c->dropCachedPages();
  expectReadError(380);
  expectReadError(200);
  c->goTo(3);  // what the file still holds reads as before
  EXPECT_EQ(c->fieldString("UNIC"), code(3));
}

}  // namespace
}  // namespace kebank::xbase
