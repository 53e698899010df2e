// The whole-index proof judges an index by everything a seek relies on: keys
// in the header's order, the unique and FOR flags fitting the entries, a key
// expression the engine can evaluate, and a key size the table's declared
// fields give. Indexes made by our own builder are damaged the way a crash
// or another program leaves them; each is refused by the proof before a
// seek, by a walk, by the inspector's check and by the sample taken before
// sending. Sound indexes of every kind pass all four.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/xbase/ByteIo.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/NtxFormat.h"
#include "platform/xbase/NtxVerify.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;

// Records: KOD "K001".."Knnn" (blank-padded to 8), GRP "A" or "B".
struct Row {
  std::string kod;
  char grp = 'A';
};

std::string kod(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "K%03d", i);
  return b;
}

std::vector<Row> rows(int n, const std::function<char(int)>& grp = [](int i) { return i % 3 == 0 ? 'B' : 'A'; }) {
  std::vector<Row> v;
  for (int i = 1; i <= n; ++i) v.push_back({kod(i), grp(i)});
  return v;
}

// kodWidth and grpWidth change the declared layout; their sum stays 9, so
// the record length is the same whatever the split.
void writeTable(const std::string& path, const std::vector<Row>& rs, uint8_t kodWidth = 8, uint8_t grpWidth = 1) {
  auto w = DbfWriter::create(path, {{"KOD", 'C', kodWidth, 0}, {"GRP", 'C', grpWidth, 0}});
  for (const auto& r : rs) w->appendRaw({r.kod, std::string(1, r.grp)});
  w->close();
}

// The same record bytes under another split of the two fields.
void shiftFields(const std::string& path, uint8_t kodWidth) {
  std::string s = readFile(path);
  const size_t field0 = 32, lengthAt = 16;
  s[field0 + lengthAt] = static_cast<char>(kodWidth);
  s[field0 + 32 + lengthAt] = static_cast<char>(9 - kodWidth);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << s;
}

// Items of the page at off: (offset of item i in the file).
size_t itemAt(const std::string& s, size_t page, int i) {
  return page + le16(reinterpret_cast<const unsigned char*>(s.data()) + page + ntx::kOffItemOffsets + 2 * i);
}
int countAt(const std::string& s, size_t page) { return le16(reinterpret_cast<const unsigned char*>(s.data()) + page); }
uint32_t childAt(const std::string& s, size_t page, int i) {
  return le32(reinterpret_cast<const unsigned char*>(s.data()) + itemAt(s, page, i));
}
size_t rootOf(const std::string& s) { return le32(reinterpret_cast<const unsigned char*>(s.data()) + ntx::kOffRoot); }
size_t firstLeafOf(const std::string& s) {
  size_t p = rootOf(s);
  while (childAt(s, p, 0) != 0) p = childAt(s, p, 0);
  return p;
}
// The first leaf's first two entries name each other's records.
void crossFirstTwoEntries(std::string& s) {
  const size_t leaf = firstLeafOf(s);
  const size_t a = itemAt(s, leaf, 0) + 4, b = itemAt(s, leaf, 1) + 4;
  const std::string x = s.substr(a, 4);
  s.replace(a, 4, s, b, 4);
  s.replace(b, 4, x);
}
// Swaps the whole items (child, record, key) i and j of a page.
void swapItems(std::string& s, size_t page, int i, int j, size_t itemSize) {
  const size_t a = itemAt(s, page, i), b = itemAt(s, page, j);
  const std::string x = s.substr(a, itemSize);
  s.replace(a, itemSize, s, b, itemSize);
  s.replace(b, itemSize, x);
}
void setKeyExpr(std::string& s, const std::string& expr) {
  std::memset(s.data() + ntx::kOffKeyExpr, 0, ntx::kKeyExprBytes);
  std::memcpy(s.data() + ntx::kOffKeyExpr, expr.data(), expr.size());
}

struct Outcome {
  bool seekRefused = false, walkRefused = false;
  std::string detail;  // of the first refusal
};

Outcome useIndex(const std::string& table, const std::string& index) {
  Outcome o;
  auto remember = [&](const DamagedIndexError& e) {
    if (o.detail.empty()) o.detail = e.detail;
  };
  {
    auto c = Cursor::open(table);
    c->openIndex(index);
    c->setOrder(1);
    try {
      (void)c->seek("K0");
    } catch (const DamagedIndexError& e) {
      o.seekRefused = true;
      remember(e);
    }
  }
  auto c = Cursor::open(table);
  c->openIndex(index);
  c->setOrder(1);
  try {
    for (c->goTop(); !c->eof(); c->skip()) {
    }
  } catch (const DamagedIndexError& e) {
    o.walkRefused = true;
    remember(e);
  }
  return o;
}

TEST(NtxProof, SoundIndexesOfEveryKindPass) {
  TempDir dir;
  const std::string table = dir.file("T.DBF");
  // Shared keys for the unique index; deleted records with keys and without.
  std::vector<Row> rs = rows(300);
  for (int i = 0; i < 300; i += 4) rs[static_cast<size_t>(i)].kod = rs[static_cast<size_t>(i) + 1].kod;
  writeTable(table, rs);
  struct Case {
    const char* what;
    std::string key;
    IndexOptions options;
  } cases[] = {
      {"plain", "KOD", {}},
      {"descending", "KOD", {false, true, ""}},
      {"unique", "KOD", {true, false, ""}},
      {"unique descending", "KOD+GRP", {true, true, ""}},
      {"with a condition", "KOD", {false, false, "GRP = \"A\""}},
      {"unique with a condition", "UPPER(KOD)", {true, false, "GRP = \"B\""}},
      {"fixed-width functions", "SUBSTR(KOD, 2, 3)+STR(RECNO(), 6)+LEFT(GRP, 1)", {}},
      {"a key whose width follows the data", "TRIM(KOD)+GRP", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string index = dir.file("t.ntx");
    std::remove(index.c_str());
    Cursor::open(table)->createIndex(index, k.key, k.options);
    const Outcome o = useIndex(table, index);
    EXPECT_FALSE(o.seekRefused) << o.detail;
    EXPECT_FALSE(o.walkRefused) << o.detail;
    const VerifyResult v = verifyIndex(table, index);
    EXPECT_TRUE(v.problems.empty()) << v.problems.front();
    EXPECT_FALSE(sampleIndex(table, index).stale());
  }
  // Deleting records the condition admits leaves their entries: still sound.
  {
    const std::string index = dir.file("for.ntx");
    Cursor::open(table)->createIndex(index, "KOD", IndexOptions{false, false, "GRP = \"A\""});
    auto w = DbfWriter::create(table, {{"KOD", 'C', 8, 0}, {"GRP", 'C', 1, 0}});
    for (const auto& r : rs) w->appendRaw({r.kod, std::string(1, r.grp)});
    for (uint32_t n : {1u, 2u, 3u, 150u, 300u}) w->setDeleted(n);
    w->close();
    const Outcome o = useIndex(table, index);
    EXPECT_FALSE(o.seekRefused || o.walkRefused) << o.detail;
    EXPECT_TRUE(verifyIndex(table, index).problems.empty());
    EXPECT_FALSE(sampleIndex(table, index).stale());
  }
}

TEST(NtxProof, DamageTheSeeksWouldMissIsRefused) {
  struct Case {
    const char* what;
    std::string key;
    IndexOptions options;
    // Changes the table (written from `rs` after the index was made) or the
    // index bytes; the index was made on the table as first written.
    std::function<void(std::vector<Row>& rs)> changeRows;
    std::function<void(std::string& ntx)> changeIndex;
    bool shiftTableFields = false;
    std::string detail;  // in the refusal
    bool sampleSeesIt = true;
    std::string verifyDetail = {};  // the inspector's words when not the same
  };
  const size_t itemSize = 16;  // key size 8 + child + record
  const std::vector<Case> cases = {
      {"a leaf's first and last entries swapped", "KOD", {}, nullptr,
       [&](std::string& s) {
         const size_t leaf = firstLeafOf(s);
         swapItems(s, leaf, 0, countAt(s, leaf) - 1, itemSize);
       },
       false, "is out of order"},
      {"a descending leaf's first and last entries swapped", "KOD", {false, true, ""}, nullptr,
       [&](std::string& s) {
         const size_t leaf = firstLeafOf(s);
         swapItems(s, leaf, 0, countAt(s, leaf) - 1, itemSize);
       },
       false, "is out of order"},
      {"two children of the root swapped", "KOD", {}, nullptr,
       [&](std::string& s) {
         const size_t root = rootOf(s);
         const size_t a = itemAt(s, root, 0), b = itemAt(s, root, 1);
         const std::string x = s.substr(a, 4);
         s.replace(a, 4, s, b, 4);
         s.replace(b, 4, x);
       },
       false, "is out of order"},
      {"a unique index lacking the key of a record added later", "KOD", {true, false, ""},
       [](std::vector<Row>& rs) { rs.push_back({"K000", 'A'}); }, nullptr, false,
       "of a live record is not in the unique index", true, "(key 4B30303020202020) is not in the index"},
      {"a FOR index lacking a record its condition now admits", "KOD", {false, false, "GRP = \"A\""},
       [](std::vector<Row>& rs) { rs[2].grp = 'A'; }, nullptr, false, "live records its condition admits", true,
       "record 3 (key 4B30303320202020) is not in the index"},
      {"a FOR index holding a record its condition now leaves out", "KOD", {false, false, "GRP = \"A\""},
       [](std::vector<Row>& rs) { rs[0].grp = 'B'; }, nullptr, false, "is in the index, but its condition is false"},
      {"a key naming an unknown function, two entries crossed", "KOD", {}, nullptr,
       [&](std::string& s) {
         setKeyExpr(s, "XUPPER(KOD)");
         crossFirstTwoEntries(s);
       },
       false, "key expression cannot be evaluated on the table: unknown function XUPPER"},
      {"a key that does not parse on this table", "KOD", {}, nullptr,
       [](std::string& s) { setKeyExpr(s, "KOD_OLD"); }, false,
       "key expression cannot be evaluated on the table: unknown field KOD_OLD"},
      {"a numeric key", "KOD", {}, nullptr, [](std::string& s) { setKeyExpr(s, "VAL(SUBSTR(KOD, 2))"); }, false,
       "numeric key expression"},
      {"a condition that does not parse on this table", "KOD", {false, false, "GRP = \"A\""}, nullptr,
       [](std::string& s) {
         std::memset(s.data() + ntx::kOffForExpr, 0, ntx::kForExprBytes);
         std::memcpy(s.data() + ntx::kOffForExpr, "NOFN(GRP)", 9);
       },
       false, "condition cannot be evaluated on the table: unknown function NOFN"},
      {"the table's field widths shifted, the record length kept", "KOD", {}, nullptr, nullptr, true,
       "key size 8 in the header, but the key expression gives 7 bytes on the table's fields"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    const std::string table = dir.file("T.DBF"), index = dir.file("t.ntx");
    std::vector<Row> rs = rows(200);
    writeTable(table, rs);
    Cursor::open(table)->createIndex(index, k.key, k.options);
    if (k.changeRows) {
      k.changeRows(rs);
      writeTable(table, rs);
    }
    if (k.changeIndex) {
      std::string s = readFile(index);
      ASSERT_NE(childAt(s, rootOf(s), 0), 0u) << "the index has one level only";
      k.changeIndex(s);
      std::ofstream(index, std::ios::binary | std::ios::trunc) << s;
    }
    if (k.shiftTableFields) shiftFields(table, 7);

    const Outcome o = useIndex(table, index);
    EXPECT_TRUE(o.seekRefused);
    EXPECT_TRUE(o.walkRefused);
    EXPECT_NE(o.detail.find(k.detail), std::string::npos) << o.detail;
    const VerifyResult v = verifyIndex(table, index);
    EXPECT_FALSE(v.problems.empty());
    std::string all;
    for (const auto& p : v.problems) all += p + "\n";
    EXPECT_NE(all.find(k.verifyDetail.empty() ? k.detail : k.verifyDetail), std::string::npos) << all;
    EXPECT_EQ(sampleIndex(table, index).stale(), k.sampleSeesIt);
  }
}

// Crossed entries under a key the engine cannot evaluate gave each of two
// records the other's place: a seek of one found the other.
TEST(NtxProof, UnknownFunctionKeyIsNotTrustedBySeek) {
  TempDir dir;
  const std::string table = dir.file("T.DBF"), index = dir.file("t.ntx");
  writeTable(table, rows(20));
  Cursor::open(table)->createIndex(index, "KOD");
  std::string s = readFile(index);
  setKeyExpr(s, "NEWFN(KOD)");
  crossFirstTwoEntries(s);
  std::ofstream(index, std::ios::binary | std::ios::trunc) << s;
  auto c = Cursor::open(table);
  c->openIndex(index);  // opening alone is no use of the entries
  c->setOrder(1);
  try {
    const bool found = c->seek(kod(1));
    ADD_FAILURE() << "seek gave " << found << ", record " << c->recNo();
  } catch (const DamagedIndexError& e) {
    EXPECT_EQ(e.detail, "key expression cannot be evaluated on the table: unknown function NEWFN");
  }
}

}  // namespace
}  // namespace kebank::xbase
