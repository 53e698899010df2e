// What a lookup of the conditions dialog needs of its table: read rows
// forward in the table's current order a chunk at a time (so that a list over
// 100,000 employees never loads the table), find a row by its key field, and,
// for the employee table, read and move the current record.
//
// Two implementations: one over an open table of the payroll table set, one
// in memory for tests. Texts are Windows-1251, trailing blanks cut.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kebank::tables {
class Table;
}

namespace kebank::dialog {

struct LookupRow {
  uint32_t recNo = 0;                // physical record number
  std::string key;                   // the key field
  std::vector<std::string> columns;  // the list columns
};

// Which fields a lookup lists: its key field, its list columns and the
// column that the closed box shows. A person lookup (surname, name,
// patronymic, personnel number) shows "Surname N.P., таб. № 123" instead, so
// that namesakes can be told apart in the closed box.
struct LookupFields {
  std::string keyField;
  std::vector<std::string> listFields;
  int displayColumn = 0;
  bool personDisplay = false;
};

// The four lookups of the conditions dialog.
LookupFields shopLookupFields();  // SHOP.DBF: KOD; KOD, NAME; shows NAME
LookupFields spisLookupFields();  // SPIS.DBF: SURNAME; SURNAME, NAME, PATRON, TAB_N
LookupFields kindLookupFields();  // SPR_YDER.DBF: KOD_YDER; NAME
LookupFields bikLookupFields();   // BIK.DBF: KOD; KOD, NAME; shows NAME

// The text that the closed box of a lookup shows for a row.
std::string displayText(const LookupFields& fields, const LookupRow& row);

// Case-insensitive (Windows Cyrillic rules) search for a text in any list
// column; an empty text matches every row.
bool rowMatches(const LookupRow& row, std::string_view upperText);

class LookupSource {
 public:
  virtual ~LookupSource() = default;

  virtual const LookupFields& fields() const = 0;
  // False when the table is closed: nothing is listed and nothing found.
  virtual bool available() const = 0;

  struct Chunk {
    std::vector<LookupRow> rows;
    uint32_t lastRecNo = 0;  // the last record looked at; continue after it
    bool atEnd = true;       // no record left after lastRecNo
  };
  // Reads forward in the table's order, starting after record afterRecNo
  // (0: from the first record), keeping rows that match filterUpper (already
  // upper-cased), until maxRows rows are kept or maxScan records looked at.
  // The table's current record is the same afterwards.
  virtual Chunk scan(uint32_t afterRecNo, std::string_view filterUpper, int maxRows, int maxScan) = 0;
  // The same backwards: the rows that stand before record beforeRecNo in the
  // table's order, returned in that order (nearest last). lastRecNo is the
  // earliest record looked at, atEnd true when the first record was reached.
  virtual Chunk scanBack(uint32_t beforeRecNo, std::string_view filterUpper, int maxRows, int maxScan) = 0;
  // The row of a record, found through the table's index order (not by
  // reading the rows before it); none for a record the table does not show.
  virtual std::optional<LookupRow> rowAt(uint32_t recNo) = 0;

  // The first row, in the table's order, whose key field equals key (trailing
  // blanks ignored). Does not move the current record.
  virtual std::optional<LookupRow> find(std::string_view key) = 0;

  // The current record of the table, when it stands on one.
  virtual std::optional<LookupRow> current() = 0;
  virtual void moveTo(uint32_t recNo) = 0;
};

// Over a table of the payroll table set. The table may be closed and opened
// again while the source lives (the kinds table is).
std::unique_ptr<LookupSource> makeTableLookupSource(tables::Table& table, LookupFields fields);

// In memory, rows in their listing order. Used by tests and benchmarks.
class MemoryLookupSource : public LookupSource {
 public:
  explicit MemoryLookupSource(LookupFields fields, std::vector<LookupRow> rows = {});
  void setAvailable(bool on) { available_ = on; }
  std::vector<LookupRow>& rows() { return rows_; }
  uint32_t currentRecNo() const { return current_; }
  int64_t rowsLookedAt() const { return rowsLookedAt_; }

  const LookupFields& fields() const override { return fields_; }
  bool available() const override { return available_; }
  Chunk scan(uint32_t afterRecNo, std::string_view filterUpper, int maxRows, int maxScan) override;
  Chunk scanBack(uint32_t beforeRecNo, std::string_view filterUpper, int maxRows, int maxScan) override;
  std::optional<LookupRow> rowAt(uint32_t recNo) override;
  std::optional<LookupRow> find(std::string_view key) override;
  std::optional<LookupRow> current() override;
  void moveTo(uint32_t recNo) override;

 private:
  LookupFields fields_;
  std::vector<LookupRow> rows_;
  bool available_ = true;
  size_t indexOf(uint32_t recNo) const;  // rows_.size() when absent

  uint32_t current_ = 0;
  int64_t rowsLookedAt_ = 0;
};

}  // namespace kebank::dialog
