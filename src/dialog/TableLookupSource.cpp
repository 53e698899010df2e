// Lookup source over an open table of the payroll table set.
#include "dialog/LookupSource.h"

#include <algorithm>

#include "platform/text/Trim.h"
#include "platform/xbase/Cursor.h"
#include "tables/PayrollTables.h"

namespace kebank::dialog {

namespace {

class TableLookupSource final : public LookupSource {
 public:
  TableLookupSource(tables::Table& table, LookupFields fields) : table_(table), fields_(std::move(fields)) {}

  const LookupFields& fields() const override { return fields_; }
  bool available() const override { return table_.active(); }

  Chunk scan(uint32_t afterRecNo, std::string_view filterUpper, int maxRows, int maxScan) override {
    Chunk chunk;
    if (!available()) return chunk;
    xbase::Cursor& c = table_.cursor();
    PositionKeeper keep(c);
    if (afterRecNo == 0) {
      c.goTop();
    } else {
      c.goTo(afterRecNo);
      c.skip(1);
    }
    int scanned = 0;
    while (!c.eof() && scanned < maxScan && static_cast<int>(chunk.rows.size()) < maxRows) {
      LookupRow row = readRow(c);
      chunk.lastRecNo = row.recNo;
      if (rowMatches(row, filterUpper)) chunk.rows.push_back(std::move(row));
      ++scanned;
      c.skip(1);
    }
    chunk.atEnd = c.eof();
    if (chunk.lastRecNo == 0) chunk.lastRecNo = afterRecNo;
    return chunk;
  }

  Chunk scanBack(uint32_t beforeRecNo, std::string_view filterUpper, int maxRows, int maxScan) override {
    Chunk chunk;
    chunk.lastRecNo = beforeRecNo;
    if (!available()) return chunk;
    xbase::Cursor& c = table_.cursor();
    PositionKeeper keep(c);
    // goTo finds the record's place in the index by its key, so walking back
    // from it costs the rows walked, not the rows before it.
    if (beforeRecNo == 0) {
      c.goBottom();
      if (!c.eof()) c.skip(1);
    } else {
      c.goTo(beforeRecNo);
    }
    int scanned = 0;
    bool atTop = false;
    while (scanned < maxScan && static_cast<int>(chunk.rows.size()) < maxRows) {
      c.skip(-1);
      if (c.bof() || c.eof()) {
        atTop = true;
        break;
      }
      LookupRow row = readRow(c);
      chunk.lastRecNo = row.recNo;
      if (rowMatches(row, filterUpper)) chunk.rows.push_back(std::move(row));
      ++scanned;
    }
    if (!atTop) {
      // Full chunk: the table starts here when no record stands before it.
      c.skip(-1);
      atTop = c.bof() || c.eof();
    }
    chunk.atEnd = atTop;
    std::reverse(chunk.rows.begin(), chunk.rows.end());
    return chunk;
  }

  std::optional<LookupRow> rowAt(uint32_t recNo) override {
    if (!available() || recNo == 0 || recNo > table_.cursor().recCount()) return std::nullopt;
    xbase::Cursor& c = table_.cursor();
    PositionKeeper keep(c);
    c.goTo(recNo);
    if (c.eof() || c.deleted()) return std::nullopt;
    return readRow(c);
  }

  std::optional<LookupRow> find(std::string_view key) override {
    if (!available()) return std::nullopt;
    xbase::Cursor& c = table_.cursor();
    const std::string_view want = text::trimRight(key);
    PositionKeeper keep(c);
    // The index usually starts with the key field: a seek lands on the first
    // candidate (upper-cased as the index's keys are, when they are). The
    // field is compared afterwards, since the index key may be wider
    // (SURNAME+NAME+PATRON) or upper-cased.
    if (c.orderCount() > 0 && !want.empty() && c.seekCased(want)) {
      for (int n = 0; !c.eof() && n < 64; ++n, c.skip(1)) {
        if (c.fieldString(fields_.keyField) == want) return readRow(c);
      }
    }
    // Otherwise look at every record (the small reference tables).
    for (c.goTop(); !c.eof(); c.skip(1)) {
      if (c.fieldString(fields_.keyField) == want) return readRow(c);
    }
    return std::nullopt;
  }

  std::optional<LookupRow> current() override {
    if (!available()) return std::nullopt;
    xbase::Cursor& c = table_.cursor();
    if (c.eof() || c.recNo() == 0 || c.recNo() > c.recCount()) return std::nullopt;
    return readRow(c);
  }

  void moveTo(uint32_t recNo) override {
    if (available()) table_.cursor().goTo(recNo);
  }

 private:
  // Puts the cursor back on the record it stood on (or past the end).
  struct PositionKeeper {
    explicit PositionKeeper(xbase::Cursor& c) : c(c), recNo(c.recNo()), atEof(c.eof()) {}
    ~PositionKeeper() {
      try {
        if (atEof || recNo == 0 || recNo > c.recCount()) {
          c.goBottom();
          if (!c.eof()) c.skip(1);
        } else {
          c.goTo(recNo);
        }
      } catch (...) {
        // A failure to move back leaves the table where it is; the read that
        // needed the move has already reported its own error.
      }
    }
    xbase::Cursor& c;
    uint32_t recNo;
    bool atEof;
  };

  LookupRow readRow(xbase::Cursor& c) const {
    LookupRow row;
    row.recNo = c.recNo();
    row.key = c.fieldString(fields_.keyField);
    row.columns.reserve(fields_.listFields.size());
    for (const std::string& f : fields_.listFields) row.columns.push_back(c.fieldString(f));
    return row;
  }

  tables::Table& table_;
  LookupFields fields_;
};

}  // namespace

std::unique_ptr<LookupSource> makeTableLookupSource(tables::Table& table, LookupFields fields) {
  return std::make_unique<TableLookupSource>(table, std::move(fields));
}

}  // namespace kebank::dialog
