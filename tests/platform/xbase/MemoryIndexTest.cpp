// An index built in memory in place of a missing index file: on the fixture
// tables, every seek and walk through it gives what the same index in the
// other engine's file gives, and it follows the table when it changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;

struct Pair {
  const char* table;
  const char* ntx;
  const char* key;
};
// UNIC keys as the lookups seek them (short codes, shared and deleted
// rows), and keys with Cyrillic text that a translated seek must meet.
const Pair kPairs[] = {
    {"EXT_SPIS.DBF", "ext_spis.ntx", "UNIC"},
    {"ANK.DBF", "ank.ntx", "UNIC"},
    {"SPIS.DBF", "spis_otf.ntx", "SHOP+TAB_N"},
    {"SPIS.DBF", "spis_fio.ntx", "UPPER(SURNAME+NAME+PATRON)"},
};

// Where a seek leaves the cursor: found or not, the record, and the record
// a step on from there.
std::vector<uint32_t> seekResult(Cursor& c, const std::string& key) {
  const bool found = c.seek(key);
  std::vector<uint32_t> r = {found ? 1u : 0u, c.recNo(), c.eof() ? 1u : 0u};
  if (!c.eof()) {
    c.skip(1);
    r.push_back(c.recNo());
  }
  return r;
}

std::vector<uint32_t> walk(Cursor& c, bool forward) {
  std::vector<uint32_t> r;
  for (forward ? c.goTop() : c.goBottom(); !c.eof() && !(forward ? false : c.bof()); c.skip(forward ? 1 : -1))
    r.push_back(c.recNo());
  return r;
}

TEST(MemoryIndex, SeeksAndWalksAsTheIndexFileDoes) {
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(p.ntx);
    auto file = Cursor::open(fixture(p.table));
    file->openIndex(fixture(p.ntx));
    file->setOrder(1);
    auto mem = Cursor::open(fixture(p.table));
    ASSERT_TRUE(mem->addMemoryIndex(p.key, "in memory"));
    mem->setOrder(1);
    EXPECT_TRUE(mem->indexInfo(1).inMemory);
    EXPECT_FALSE(file->indexInfo(1).inMemory);
    EXPECT_EQ(mem->indexInfo(1).keySize, file->indexInfo(1).keySize);

    EXPECT_EQ(walk(*mem, true), walk(*file, true));
    EXPECT_EQ(walk(*mem, false), walk(*file, false));

    // Every record's own key (deleted records' too, which must not be
    // found unless a live record shares it), its prefixes, and keys just
    // beside it that no record has.
    std::set<std::string> keys;
    auto raw = Cursor::open(fixture(p.table));
    raw->setShowDeleted(true);
    std::string prev;
    for (raw->goTop(); !raw->eof(); raw->skip(1)) {
      std::string k;
      if (std::string(p.key) == "UNIC") k = raw->fieldRaw("UNIC");
      else if (std::string(p.key) == "SHOP+TAB_N") k = raw->fieldRaw("SHOP") + raw->fieldRaw("TAB_N");
      else k = raw->fieldRaw("SURNAME").substr(0, 6);
      keys.insert(k);
      for (size_t n = 1; n <= 3 && n < k.size(); ++n) keys.insert(k.substr(0, n));
      std::string beside = k;
      beside.back() = static_cast<char>(beside.back() + 1);
      keys.insert(beside);
    }
    keys.insert("");
    keys.insert(std::string(40, '\xFF'));
    bool someFound = false, someMissed = false;
    for (bool translate : {false, true}) {
      file->setTranslate(translate);
      mem->setTranslate(translate);
      for (const std::string& k866 : keys) {
        // With translation on, the key comes in Windows-1251.
        const std::string k = translate ? text::cp866ToCp1251(k866) : k866;
        const auto want = seekResult(*file, k);
        EXPECT_EQ(seekResult(*mem, k), want) << (translate ? "translated " : "") << text::cp866ToUtf8(k866);
        (want[0] ? someFound : someMissed) = true;
      }
    }
    EXPECT_TRUE(someFound);
    EXPECT_TRUE(someMissed);
  }
}

TEST(MemoryIndex, IsRefusedForAKeyTheTableCannotGive) {
  auto c = Cursor::open(fixture("SHOP.DBF"));
  EXPECT_FALSE(c->addMemoryIndex("UNIC", "x"));         // no such field
  EXPECT_FALSE(c->addMemoryIndex("VAL(KOD)", "x"));     // numeric
  EXPECT_EQ(c->orderCount(), 0);
  EXPECT_FALSE(c->seek("3"));
}

// Built from the table as read: when the table changes in place and the
// kept pages are dropped, the index follows the new records.
TEST(MemoryIndex, IsBuiltAgainWhenTheTableChanges) {
  TempDir dir;
  const std::string path = (dir.path / "T.DBF").string();
  const std::vector<FieldDef> fields = {{"UNIC", 'C', 8, 0}, {"V", 'C', 4, 0}};
  {
    auto w = DbfWriter::create(path, fields);
    w->appendRaw({"B2", "b"});
    w->appendRaw({"A1", "a"});
    w->close();
  }
  auto c = Cursor::open(path);
  ASSERT_TRUE(c->addMemoryIndex("UNIC", "t.ntx"));
  c->setOrder(1);
  ASSERT_TRUE(c->seek("A1      "));
  EXPECT_EQ(c->fieldString("V"), "a");
  // The same size, other records: the file is rewritten in place.
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t a = bytes.find("A1      a");
    const size_t b = bytes.find("B2      b");
    ASSERT_NE(a, std::string::npos);
    bytes.replace(a, 9, "C3      c");
    bytes.replace(b, 9, "A1      z");
    f.seekp(0);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  c->dropCachedPages();
  ASSERT_TRUE(c->seek("A1      "));
  EXPECT_EQ(c->fieldString("V"), "z");
  EXPECT_EQ(c->recNo(), 1u);
  EXPECT_TRUE(c->seek("C3"));
  EXPECT_FALSE(c->seek("B2"));
}

}  // namespace
}  // namespace kebank::xbase
