// Any bytes as an index file over a fixed small table: walk, seek, check.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FuzzFiles.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/NtxVerify.h"

namespace {
// The table lives in a memfd for the whole run, so no file is left behind
// however the fuzzer ends.
std::string tablePath() {
  static const std::string path = [] {
    namespace fs = std::filesystem;
    const fs::path p = fs::temp_directory_path() / ("kebank-fuzz-ntx-" + std::to_string(::getpid()) + ".dbf");
    auto w = kebank::xbase::DbfWriter::create(p.string(), {{"KOD", 'C', 8, 0}, {"F", 'L', 1, 0}});
    for (int i = 0; i < 60; ++i) {
      w->appendBlank();
      w->setText(0, std::to_string(i * 37 % 100));
      w->setLogical(1, i % 3 == 0);
      if (i % 11 == 5) w->setDeleted(static_cast<uint32_t>(i + 1));
    }
    w->close();
    std::ifstream in(p, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(p);
    static kebank::fuzz::MemFile file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return file.path();
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kebank::xbase;
  const std::string table = tablePath();
  kebank::fuzz::MemFile f(data, size);
  if (!f.ok()) return 0;
  static std::unique_ptr<Cursor> c = Cursor::open(table);
  try {
    c->closeIndexes();
    c->openIndex(f.path());
    c->setOrder(1);
    int steps = 0;
    for (c->goTop(); !c->eof() && steps < 200; c->skip(), ++steps) {
    }
    for (c->goBottom(), steps = 0; !c->bof() && steps < 200; c->skip(-1), ++steps) {
    }
    for (const char* k : {"", "3", "37", "74      ", "99999999x"}) (void)c->seek(k);
    c->goTo(7);
    c->skip();
    (void)c->count();
  } catch (const XbaseError&) {
  }
  try {
    (void)verifyIndex(table, f.path());
  } catch (const XbaseError&) {
  }
  return 0;
}
