// Any bytes as a table file: open, walk both ways, read every field.
#include <cstdint>

#include "FuzzFiles.h"
#include "platform/xbase/Cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kebank::xbase;
  kebank::fuzz::MemFile f(data, size);
  // A memfd that cannot be created or filled skips the input.
  if (!f.ok()) return 0;
  // Only XbaseError is caught, so any other exception escapes the target.
  try {
    auto c = Cursor::open(f.path());
    const int n = static_cast<int>(c->fields().size());
    int steps = 0;
    // At most 64 records are walked each way, so a header claiming many records cannot stall one
    // run; every field is read by position and then as each type.
    for (c->goTop(); !c->eof() && steps < 64; c->skip(), ++steps) {
      for (int i = 0; i < n; ++i) {
        const auto& name = c->fields()[static_cast<size_t>(i)].name;
        (void)c->fieldRawAt(i);
        (void)c->fieldString(name);
        (void)c->fieldInt(name);
        (void)c->fieldDate(name);
        (void)c->fieldBool(name);
      }
    }
    for (c->goBottom(), steps = 0; !c->bof() && steps < 64; c->skip(-1), ++steps) {
    }
    (void)c->count();
  } catch (const XbaseError&) {
  }
  return 0;
}
