// Creating indexes: rebuilt from the fixture tables, they must have the
// fixture engine's header and layout and give its order and seek answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/NtxIndex.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;
namespace fs = std::filesystem;

struct Rebuild {
  const char* ntx;
  const char* table;
};
const Rebuild kRebuilds[] = {
    {"spis_fio.ntx", "SPIS"},  {"spis_otf.ntx", "SPIS"},      {"spis_uni.ntx", "SPIS"},  {"ext_spis.ntx", "EXT_SPIS"},
    {"ank.ntx", "ANK"},        {"SHOP.NTX", "SHOP"},          {"spr_yder.ntx", "SPR_YDER"},
    {"yder_ved.ntx", "SPR_YDER"}, {"spr_yder_kod.ntx", "SPR_YDER"}, {"BIK.NTX", "BIK"},
    {"spis_psp.ntx", "SPIS"},  {"spis_born.ntx", "SPIS"},     {"spis_fiod.ntx", "SPIS"}, {"spis_ins.ntx", "SPIS"},
};

std::map<std::string, std::string> structureRow(const std::string& ntx) {
  const auto lines = readLines(expected("ntx_structure.txt"));
  const auto names = splitTabs(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto f = splitTabs(lines[i]);
    if (f[0] != ntx) continue;
    std::map<std::string, std::string> row;
    for (size_t k = 0; k < names.size() && k < f.size(); ++k) row[names[k]] = f[k];
    return row;
  }
  return {};
}

std::vector<uint32_t> walk(Cursor& c) {
  std::vector<uint32_t> v;
  for (c.goTop(); !c.eof(); c.skip()) v.push_back(c.recNo());
  return v;
}

class RebuiltIndex : public ::testing::TestWithParam<Rebuild> {};

// The UPPER keys of spis_fio/spis_fiod/spis_ins cover names with ё: the same
// order as the fixture's shows that our UPPER leaves ё as the product's does.
TEST_P(RebuiltIndex, MatchesTheFixtureEnginesIndex) {
  const Rebuild& r = GetParam();
  TempDir dir;
  auto original = Cursor::open(fixture(std::string(r.table) + ".DBF"));
  original->openIndex(fixture(r.ntx));
  const IndexInfo info = original->indexInfo(1);

  auto c = Cursor::open(fixture(std::string(r.table) + ".DBF"));
  IndexOptions opt;
  opt.unique = info.unique;
  opt.descending = info.descending;
  opt.forExpr = info.forExpr;
  const std::string out = dir.file(r.ntx);
  // The rebuild takes its key expression, unique flag, descending flag and FOR condition from the
  // fixture index just opened, so both files describe the same index and only the layout produced
  // by our builder is under test.
  c->createIndex(out, info.keyExpr, opt);
  ASSERT_EQ(c->orderCount(), 1);
  c->setOrder(1);

  // An empty row means ntx_structure.txt has no line for this index, and the assertion stops the
  // case before any row.at call can throw.
  const auto row = structureRow(r.ntx);
  ASSERT_FALSE(row.empty());
  auto x = NtxIndex::open(out, out);
  const NtxHeader& h = x->header();
  // The expected signature is stored in hex in the structure file; every other numeric column is
  // decimal.
  EXPECT_EQ(h.signature, std::stoul(row.at("signature"), nullptr, 16));
  EXPECT_EQ(h.version, std::stoul(row.at("version")));
  EXPECT_EQ(h.nextFree, std::stoul(row.at("next_free")));
  EXPECT_EQ(h.itemSize, std::stoul(row.at("item_size")));
  EXPECT_EQ(h.keySize, std::stoul(row.at("key_size")));
  EXPECT_EQ(h.keyDecimals, std::stoul(row.at("key_dec")));
  EXPECT_EQ(h.maxItems, std::stoul(row.at("max_items")));
  EXPECT_EQ(h.halfPage, std::stoul(row.at("half_page")));
  EXPECT_EQ(h.unique, row.at("unique") == "1");
  EXPECT_EQ(h.descending, row.at("descending") == "1");
  EXPECT_EQ(h.keyExpr, row.at("key_expr"));
  EXPECT_EQ(h.forExpr, row.at("for_expr"));
  EXPECT_EQ(x->depth(), std::stoi(row.at("depth")));
  EXPECT_EQ(fs::file_size(out) % 1024, 0u);
  // A file made of whole 1024-byte pages whose root offset plus one page equals the file size has
  // its root as the final page.
  EXPECT_EQ(h.root + 1024, fs::file_size(out));  // the root is written last
  // Raw bytes of the header page beyond the fields: the same as the fixture's.
  const std::string mine = readFile(out).substr(0, 1024), theirs = readFile(fixture(r.ntx)).substr(0, 1024);
  // The first 8 bytes are left out of the byte comparison; everything after them, to the end of
  // the header page, must be identical to the fixture's.
  EXPECT_EQ(mine.substr(8), theirs.substr(8));

  EXPECT_EQ(walk(*c), readNumbers(expected(std::string(r.ntx) + ".order.txt")));
  // With deleted records shown the walk must match the order-all list; the flag is turned off
  // again so the seeks below answer for live records only.
  c->setShowDeleted(true);
  EXPECT_EQ(walk(*c), readNumbers(expected(std::string(r.ntx) + ".order-all.txt")));
  c->setShowDeleted(false);
  // Each line holds a hex-encoded key, T or F for whether the seek finds it, and the record the
  // cursor must be on afterwards, which is checked even when nothing is found.
  for (const auto& line : readLines(expected(std::string(r.ntx) + ".seek.txt"))) {
    const auto f = splitTabs(line);
    EXPECT_EQ(c->seek(fromHex(f[0])), f[1] == "T") << f[0];
    EXPECT_EQ(c->recNo(), std::stoul(f[2])) << f[0];
  }
}

// Test names may hold only letters, digits and underscores, so "spis_fio.ntx" becomes
// "spis_fio_ntx".
INSTANTIATE_TEST_SUITE_P(Fixtures, RebuiltIndex, ::testing::ValuesIn(kRebuilds), [](const auto& info) {
  std::string n = info.param.ntx;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(NtxBuild, DeepTreeOfRandomKeys) {
  TempDir dir;
  const std::string table = dir.file("R.DBF");
  auto w = DbfWriter::create(table, {{"K", 'C', 6, 0}});
  std::mt19937 rng(7);
  // Every 17th record is deleted, so 1764 of the 30000 are deleted and 28236 live records are
  // expected in the walk.
  const uint32_t n = 30000;  // four levels at 54 keys a page
  std::vector<std::pair<std::string, uint32_t>> want;
  for (uint32_t i = 1; i <= n; ++i) {
    std::string k(6, ' ');
    // With six letters over six places there are 46656 possible keys, so many keys repeat; the
    // fixed seed makes the data the same on every run.
    for (auto& ch : k) ch = static_cast<char>('A' + rng() % 6);
    w->appendBlank();
    w->setText(0, k);
    if (i % 17 == 0) w->setDeleted(i);
    else want.emplace_back(k, i);
  }
  w->close();
  // Sorting by key and then by record number gives the expected walk, because records sharing a
  // key must come out in record order.
  std::sort(want.begin(), want.end());

  auto c = Cursor::open(table);
  c->createIndex(dir.file("r.ntx"), "K");
  c->setOrder(1);
  size_t i = 0;
  for (c->goTop(); !c->eof(); c->skip(), ++i) {
    ASSERT_LT(i, want.size());
    ASSERT_EQ(c->recNo(), want[i].second);
  }
  EXPECT_EQ(i, want.size());
  for (size_t k = 0; k < want.size(); k += 97) {
    // A full key finds the first live record with it.
    ASSERT_TRUE(c->seek(want[k].first));
    // Record numbers start at 1, so pairing the key with 0 makes lower_bound land on the first
    // live record holding that key.
    const auto first = std::lower_bound(want.begin(), want.end(), std::make_pair(want[k].first, 0u));
    EXPECT_EQ(c->recNo(), first->second);
  }
  auto x = NtxIndex::open(dir.file("r.ntx"), dir.file("r.ntx"));
  EXPECT_GE(x->depth(), 3);
}

TEST(NtxBuild, UniqueKeepsTheFirstRecordOfEachKey) {
  TempDir dir;
  auto w = DbfWriter::create(dir.file("U.DBF"), {{"K", 'C', 3, 0}});
  // Under UPPER the keys are B, A, B, A, C, A; the unique index keeps the first record of each
  // key, A at 2, B at 1 and C at 5, and walks them as 2, 1, 5.
  for (const char* k : {"b", "A", "B", "a", "c", "A"}) w->appendRaw({k});
  w->close();
  auto c = Cursor::open(dir.file("U.DBF"));
  c->createIndex(dir.file("u.ntx"), "UPPER(K)", true);
  c->setOrder(1);
  EXPECT_EQ(walk(*c), (std::vector<uint32_t>{2, 1, 5}));
}

TEST(NtxBuild, EmptyTableGivesAnEmptyIndex) {
  TempDir dir;
  auto w = DbfWriter::create(dir.file("Z.DBF"), {{"KOD", 'C', 9, 0}});
  w->close();
  auto c = Cursor::open(dir.file("Z.DBF"));
  c->createIndex(dir.file("z.ntx"), "KOD");
  c->setOrder(1);
  c->goTop();
  EXPECT_TRUE(c->eof());
  EXPECT_FALSE(c->seek(""));
  // The key size comes from the 9-character field even though the table has no records to
  // evaluate.
  EXPECT_EQ(c->indexInfo(1).keySize, 9);
}

TEST(NtxBuild, FailuresLeaveNoFile) {
  TempDir dir;
  auto c = Cursor::open(fixture("BIK.DBF"));
  // The causes are a missing directory, an unknown field, an expression that does not parse, a
  // numeric key, and UNIC given as the FOR condition; each must throw before any file is left
  // behind.
  EXPECT_THROW(c->createIndex(dir.file("missing/BIK.NTX"), "KOD"), XbaseError);
  EXPECT_THROW(c->createIndex(dir.file("b.ntx"), "NOSUCH"), XbaseError);
  EXPECT_THROW(c->createIndex(dir.file("b.ntx"), "KOD +"), XbaseError);
  auto spis = Cursor::open(fixture("SPIS.DBF"));
  EXPECT_THROW(spis->createIndex(dir.file("n.ntx"), "PSP_NUMBER"), XbaseError);  // numeric keys
  EXPECT_THROW(spis->createIndex(dir.file("n.ntx"), "UNIC", IndexOptions{false, false, "UNIC"}), XbaseError);
  EXPECT_TRUE(fs::is_empty(dir.path));
  EXPECT_EQ(c->orderCount(), 0);
}

TEST(NtxBuild, ReplacesAnOldFileWhole) {
  TempDir dir;
  const std::string p = dir.file("BIK.NTX");
  { std::ofstream(p) << "stale"; }
  auto c = Cursor::open(fixture("BIK.DBF"));
  c->createIndex(p, "KOD");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  c->setOrder(1);
  EXPECT_EQ(walk(*c), readNumbers(expected("BIK.NTX.order.txt")));
}

}  // namespace
}  // namespace kebank::xbase
