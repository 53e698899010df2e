// Indexes that no longer match their table, or whose pages are cross-linked,
// loop or form a deep chain: every seek and walk either gives the records
// the table really holds under the sought keys, each once, or stops with the
// damaged-index error naming the index and the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <tuple>

#include "platform/text/CodePage.h"
#include "platform/xbase/ByteIo.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/NtxFormat.h"
#include "platform/xbase/NtxVerify.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;

std::string kod(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "K%03d    ", i);
  return std::string(b, 8);
}

// A table of n records whose field KOD holds kod(i), skipping the numbers in `without`.
void writeKodTable(const std::string& path, int n, const std::set<int>& without = {}) {
  auto w = DbfWriter::create(path, {{"KOD", 'C', 8, 0}});
  for (int i = 1; i <= n; ++i)
    if (!without.count(i)) w->appendRaw({kod(i)});
  w->close();
}

std::string indexMessage(const std::string& index, const std::string& table) {
  return text::w("Индекс ") + index + text::w(" повреждён или не соответствует таблице ") + table +
         text::w(". Переиндексируйте базы в программе расчёта зарплаты.");
}

// Records in the order a walk gives them, until the walk ends or is
// stopped; stopped says whether it was stopped as damage.
std::vector<uint32_t> walk(Cursor& c, bool& stopped) {
  std::vector<uint32_t> v;
  stopped = false;
  try {
    for (c.goTop(); !c.eof(); c.skip()) v.push_back(c.recNo());
  } catch (const DamagedIndexError&) {
    stopped = true;
  }
  return v;
}

TEST(NtxDamage, StaleIndexStopsTheSeekThatWouldGiveAnotherRecord) {
  TempDir dir;
  const std::string table = dir.file("EXT.DBF"), index = dir.file("ext.ntx");
  writeKodTable(table, 10);
  Cursor::open(table)->createIndex(index, "KOD");
  // Record 3 removed from the table, the index left as it was: entries from
  // K004 on name the records after the ones that now hold their keys.
  writeKodTable(table, 10, {3});
  auto c = Cursor::open(table);
  c->openIndex(index);
  c->setOrder(1);
  // Any seek, even of a key whose entry is still right: the index is proved
  // whole before its first seek.
  for (int sought : {2, 5, 10}) {
    SCOPED_TRACE(sought);
    try {
      c->seek(kod(sought));
      ADD_FAILURE() << "found record " << c->recNo();
    } catch (const DamagedIndexError& e) {
      EXPECT_EQ(std::string(e.what()), indexMessage(index, "EXT.DBF"));
    }
  }
  bool stopped = false;
  EXPECT_EQ(walk(*c, stopped), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(stopped);
}

// Records added after the index was made have no entries: a walk from the
// first key would leave them out, so its end stops the run. Records that
// are deleted need no entry.
TEST(NtxDamage, IndexLackingLiveRecordsStopsTheWalkAtItsEnd) {
  TempDir dir;
  const std::string table = dir.file("SPIS.DBF"), index = dir.file("spis_fio.ntx");
  writeKodTable(table, 6);
  Cursor::open(table)->createIndex(index, "KOD");
  for (bool addedLive : {false, true}) {
    SCOPED_TRACE(addedLive ? "two live records added" : "two deleted records added");
    auto w = DbfWriter::create(table, {{"KOD", 'C', 8, 0}});
    for (int i = 1; i <= 8; ++i) w->appendRaw({kod(i)});
    if (!addedLive) {
      w->setDeleted(7);
      w->setDeleted(8);
    }
    w->close();
    auto c = Cursor::open(table);
    c->openIndex(index);
    c->setOrder(1);
    bool stopped = false;
    EXPECT_EQ(walk(*c, stopped), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(stopped, addedLive);
    // Before its first seek the index is proved whole: K007 is not merely
    // missing, its record has no entry.
    if (addedLive)
      EXPECT_THROW(c->seek(kod(7)), DamagedIndexError);
    else
      EXPECT_FALSE(c->seek(kod(7)));
  }
}

TEST(NtxDamage, EntryWithAnotherRecordOrKeyIsRefused) {
  TempDir dir;
  const std::string table = dir.file("ANK.DBF"), index = dir.file("ank.ntx");
  writeKodTable(table, 5);
  Cursor::open(table)->createIndex(index, "KOD");
  const std::string good = readFile(index);
  // One leaf page at 1024; items start after the 55 offsets, 16 bytes each.
  const size_t item0 = 1024 + 2 + 2 * 55, itemSize = 16;
  auto entry = [&](int i) { return item0 + static_cast<size_t>(i) * itemSize; };
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
  } cases[] = {
      {"record numbers of two entries swapped", entry(1) + 4, std::string("\x03\x00\x00\x00", 4)},
      {"a key's bytes changed, its place in the order kept", entry(1) + 8 + 4, "0"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::string s = good;
    s.replace(k.at, k.bytes.size(), k.bytes);
    if (k.at == entry(1) + 4) s.replace(entry(2) + 4, 4, std::string("\x02\x00\x00\x00", 4));
    const std::string p = dir.file("bad.ntx");
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
    auto c = Cursor::open(table);
    c->openIndex(p);
    c->setOrder(1);
    // The sought key's own entry may be sound, or gone (changed into a key
    // nobody seeks): the seek is refused either way.
    for (int sought : {1, 2}) EXPECT_THROW(c->seek(kod(sought)), DamagedIndexError) << sought;
    bool stopped = false;
    walk(*c, stopped);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(verifyIndex(table, p).problems.empty());
  }
}

// Pages written by hand: each page is its keys as (child, record, key) and
// the rightmost child; page i stands at 1024 * (i + 1), page 0 is the root.
struct CraftedPage {
  std::vector<std::tuple<uint32_t, uint32_t, std::string>> items;
  uint32_t lastChild = 0;
};
constexpr uint32_t pageAt(int i) { return static_cast<uint32_t>(ntx::kPageSize * (i + 1)); }

std::string craftIndex(const std::vector<CraftedPage>& pages) {
  const uint16_t keySize = 8, itemSize = keySize + 8, maxItems = ntx::maxItemsFor(itemSize);
  std::string f((pages.size() + 1) * ntx::kPageSize, '\0');
  auto* h = reinterpret_cast<unsigned char*>(f.data());
  put16(h + ntx::kOffSignature, ntx::kSignature);
  put16(h + ntx::kOffVersion, ntx::kVersion);
  put32(h + ntx::kOffRoot, pageAt(0));
  put16(h + ntx::kOffItemSize, itemSize);
  put16(h + ntx::kOffKeySize, keySize);
  put16(h + ntx::kOffMaxItems, maxItems);
  put16(h + ntx::kOffHalfPage, maxItems / 2);
  std::memcpy(h + ntx::kOffKeyExpr, "KOD", 3);
  for (size_t i = 0; i < pages.size(); ++i) {
    unsigned char* pg = h + pageAt(static_cast<int>(i));
    const auto& items = pages[i].items;
    put16(pg, static_cast<uint32_t>(items.size()));
    const size_t first = ntx::kOffItemOffsets + 2u * (maxItems + 1u);
    for (size_t j = 0; j <= maxItems; ++j) put16(pg + ntx::kOffItemOffsets + 2 * j, first + j * itemSize);
    for (size_t j = 0; j < items.size(); ++j) {
      unsigned char* it = pg + first + j * itemSize;
      put32(it, std::get<0>(items[j]));
      put32(it + 4, std::get<1>(items[j]));
      std::memcpy(it + 8, std::get<2>(items[j]).data(), keySize);
    }
    put32(pg + first + items.size() * itemSize, pages[i].lastChild);
  }
  return f;
}

// One key per page, record i holding kod(i): a chain of n pages, each
// page's left child (and, when fanned, also its right child) the next page.
std::vector<CraftedPage> chain(int n, bool fanned) {
  std::vector<CraftedPage> pages(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const uint32_t next = i + 1 < n ? pageAt(i + 1) : 0;
    pages[static_cast<size_t>(i)].items.emplace_back(next, i + 1, kod(i + 1));
    pages[static_cast<size_t>(i)].lastChild = fanned ? next : 0;
  }
  return pages;
}

TEST(NtxDamage, CrossLinkedLoopingAndDeepPagesEndTheWalkWithoutRepeats) {
  TempDir dir;
  const std::string table = dir.file("SPIS.DBF");
  writeKodTable(table, 40);
  // Root K002, K004 over leaves K001 and K003; its last child is the first
  // leaf again: a second visit would repeat record 1.
  const std::vector<CraftedPage> crossLinked = {
      {{{pageAt(1), 2, kod(2)}, {pageAt(2), 4, kod(4)}}, pageAt(1)},
      {{{0, 1, kod(1)}}, 0},
      {{{0, 3, kod(3)}}, 0},
  };
  const std::vector<CraftedPage> loop = {
      {{{pageAt(1), 2, kod(2)}}, 0},
      {{{pageAt(0), 1, kod(1)}}, 0},
  };
  struct Case {
    const char* what;
    std::vector<CraftedPage> pages;
    size_t maxRecords;  // records a walk may show before it is stopped
  } cases[] = {
      {"cross-linked pages", crossLinked, 4},
      {"pages in a loop", loop, 0},
      {"a chain deeper than any real index", chain(40, false), 0},
      // 2^23 paths through 24 pages of 1 KB: a walk bounded per step, not
      // per walk, would not end.
      {"a fanned chain", chain(24, true), 24},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string p = dir.file("spis_fio.ntx");
    std::ofstream(p, std::ios::binary | std::ios::trunc) << craftIndex(k.pages);
    auto c = Cursor::open(table);
    c->openIndex(p);
    c->setOrder(1);
    bool stopped = false;
    const auto seen = walk(*c, stopped);
    EXPECT_TRUE(stopped);
    EXPECT_LE(seen.size(), k.maxRecords);
    EXPECT_EQ(std::set<uint32_t>(seen.begin(), seen.end()).size(), seen.size()) << "a record repeated";
    EXPECT_THROW(
        {
          c->goBottom();
          while (!c->bof()) c->skip(-1);
        },
        DamagedIndexError);
    EXPECT_FALSE(verifyIndex(table, p).problems.empty());
  }
}

// Two entries naming one record (same key) are not told apart by the
// record's key; the walk still shows the record once, and no seek is made.
TEST(NtxDamage, TwoEntriesForOneRecordStopTheWalk) {
  TempDir dir;
  const std::string table = dir.file("T.DBF"), p = dir.file("t.ntx");
  writeKodTable(table, 3);
  std::ofstream(p, std::ios::binary) << craftIndex({{{{0, 1, kod(1)}, {0, 2, kod(2)}, {0, 2, kod(2)}, {0, 3, kod(3)}}, 0}});
  auto c = Cursor::open(table);
  c->openIndex(p);
  c->setOrder(1);
  bool stopped = false;
  EXPECT_EQ(walk(*c, stopped), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(stopped);
  EXPECT_THROW(c->seek(kod(3)), DamagedIndexError);
}

}  // namespace
}  // namespace kebank::xbase
