// Any bytes as an index file over a fixed small table: walk, seek (which
// proves the whole index first), count, the inspector's check and the sample
// taken before sending. The same bytes are also read as edits of a sound
// index made by our builder on that table (plain, descending, unique, with a
// FOR condition), so that the proof's rules on order, flags, key expression
// and key size meet indexes that are nearly right, not only ones refused at
// their first entry.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzFiles.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/NtxVerify.h"

namespace {
namespace fs = std::filesystem;
using namespace kebank::xbase;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path scratch(const char* what) {
  return fs::temp_directory_path() / ("kebank-fuzz-ntx-" + std::to_string(::getpid()) + "-" + what);
}

// The table lives in a memfd for the whole run, so no file is left behind
// however the fuzzer ends. KOD and UNIC (the key field of several reference
// indexes) hold the same text; keys repeat, some records are deleted.
std::string tablePath() {
  static const std::string path = [] {
    const fs::path p = scratch("table.dbf");
    auto w = DbfWriter::create(p.string(), {{"KOD", 'C', 8, 0}, {"F", 'L', 1, 0}, {"UNIC", 'C', 8, 0}});
    for (int i = 0; i < 60; ++i) {
      w->appendBlank();
      w->setText(0, std::to_string(i * 37 % 100));
      w->setLogical(1, i % 3 == 0);
      w->setText(2, std::to_string(i * 37 % 100));
      if (i % 11 == 5) w->setDeleted(static_cast<uint32_t>(i + 1));
    }
    w->close();
    const std::string bytes = readAll(p);
    fs::remove(p);
    static kebank::fuzz::MemFile file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return file.path();
  }();
  return path;
}

// Sound indexes of every kind on the table, as bytes.
const std::vector<std::string>& soundIndexes() {
  static const std::vector<std::string> made = [] {
    struct Kind {
      const char* key;
      IndexOptions options;
    } kinds[] = {
        {"KOD", {}},
        {"KOD", {false, true, ""}},
        {"LEFT(KOD, 1)", {true, false, ""}},
        {"KOD", {false, false, "F"}},
        {"UPPER(UNIC)", {true, true, ".NOT. F"}},
    };
    std::vector<std::string> v;
    auto c = Cursor::open(tablePath());
    const fs::path p = scratch("sound.ntx");
    for (const auto& k : kinds) {
      c->closeIndexes();
      c->createIndex(p.string(), k.key, k.options);
      c->closeIndexes();
      v.push_back(readAll(p));
      fs::remove(p);
    }
    return v;
  }();
  return made;
}

void exercise(Cursor& c, const std::string& table, const uint8_t* data, size_t size) {
  kebank::fuzz::MemFile f(data, size);
  if (!f.ok()) return;
  try {
    c.closeIndexes();
    c.openIndex(f.path());
    c.setOrder(1);
    int steps = 0;
    for (c.goTop(); !c.eof() && steps < 200; c.skip(), ++steps) {
    }
    for (c.goBottom(), steps = 0; !c.bof() && steps < 200; c.skip(-1), ++steps) {
    }
    for (const char* k : {"", "3", "37", "74      ", "99999999x"}) (void)c.seek(k);
    for (const char* k : {"3", "7a"}) (void)c.seekCased(k);
    c.goTo(7);
    c.skip();
    (void)c.count();
  } catch (const XbaseError&) {
  }
  try {
    (void)verifyIndex(table, f.path());
  } catch (const XbaseError&) {
  }
  try {
    (void)sampleIndex(table, f.path()).stale();
  } catch (const XbaseError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string table = tablePath();
  const auto& sound = soundIndexes();
  static std::unique_ptr<Cursor> c = Cursor::open(table);
  exercise(*c, table, data, size);
  // The first byte picks a sound index; each following three bytes are an
  // offset in it (little-endian, wrapped to its size) and the byte put there.
  if (size >= 1) {
    std::string s = sound[data[0] % sound.size()];
    for (size_t i = 1; i + 3 <= size && i < 1 + 3 * 64; i += 3) {
      const size_t off = (static_cast<size_t>(data[i]) | static_cast<size_t>(data[i + 1]) << 8) % s.size();
      s[off] = static_cast<char>(data[i + 2]);
    }
    exercise(*c, table, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  return 0;
}
