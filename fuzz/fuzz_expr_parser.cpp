// Any text as a filter over a fixed table: parse, then evaluate on records.
#include <cstdint>
#include <filesystem>

#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"

namespace {
kebank::xbase::Cursor& cursor() {
  // Built once per process: a four-field table with three records, the first holding one value of
  // each kind and the third marked deleted, kept open for every input.
  static std::unique_ptr<kebank::xbase::Cursor> c = [] {
    using namespace kebank::xbase;
    const std::string p = (std::filesystem::temp_directory_path() /
                           ("kebank-fuzz-expr-" + std::to_string(::getpid()) + ".dbf")).string();
    auto w = DbfWriter::create(p, {{"SHOP", 'C', 8, 0}, {"INSERT", 'N', 5, 2}, {"DAT", 'D', 8, 0}, {"MAN", 'L', 1, 0}});
    w->appendBlank();
    w->setText(0, "3");
    w->setScaled(1, 125, 2);
    w->setDate(2, 45352);
    w->setLogical(3, true);
    w->appendBlank();
    w->appendBlank();
    w->setDeleted(3);
    w->close();
    auto cur = Cursor::open(p);
    std::filesystem::remove(p);  // the open descriptor keeps it readable
    return cur;
  }();
  return *c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kebank::xbase;
  Cursor& c = cursor();
  const std::string expr(reinterpret_cast<const char*>(data), size);
  try {
    // The parity of the input length switches translation, so both settings meet the same filters.
    c.setTranslate(size % 2 == 0);
    c.setFilter(expr);
    for (c.goTop(); !c.eof(); c.skip()) {
    }
    (void)c.count();
  } catch (const XbaseError&) {
  }
  try {
    // The filter is cleared after every input, even a failed one, so the shared cursor starts the
    // next input unfiltered.
    c.setFilter("");
  } catch (const XbaseError&) {
  }
  return 0;
}
