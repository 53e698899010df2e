// Lookup sources of the conditions dialog: over the payroll table set's open
// tables, and in memory.
#include "dialog/LookupSource.h"

#include <algorithm>

#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"

namespace kebank::dialog {

// Builds the field sets of the four lookups, turns a row into the text of the closed box, matches
// rows against an upper-cased filter, and implements a lookup source over a vector of rows kept in
// listing order. scan and scanBack find their starting position by record number, look at rows one
// at a time until the row limit or the scan limit is reached, and report the last record looked at
// so that the next call can continue from there. Both scans and rowAt add the records they look at
// to rowsLookedAt_, and while the source is unavailable every read returns nothing.
LookupFields shopLookupFields() { return {"KOD", {"KOD", "NAME"}, 1}; }
// displayColumn is not used here: personDisplay builds the text from all four columns instead.
LookupFields spisLookupFields() { return {"SURNAME", {"SURNAME", "NAME", "PATRON", "TAB_N"}, 0, true}; }
LookupFields kindLookupFields() { return {"KOD_YDER", {"NAME"}, 0}; }
LookupFields bikLookupFields() { return {"KOD", {"KOD", "NAME"}, 1}; }

std::string displayText(const LookupFields& fields, const LookupRow& row) {
  // A missing column reads as an empty string, so a short row yields empty parts instead of an
  // out-of-range access.
  const auto column = [&](size_t i) { return i < row.columns.size() ? row.columns[i] : std::string(); };
  if (!fields.personDisplay) {
    // A negative displayColumn yields an empty text.
    return fields.displayColumn >= 0 ? column(static_cast<size_t>(fields.displayColumn)) : std::string();
  }
  std::string out = column(0);
  std::string initials;
  // Texts are single-byte, so substr(0, 1) is the first letter. For example, columns {"Иванов",
  // "Пётр", "Ильич", "123"} give "Иванов П.И., таб. № 123", and an empty patronymic gives "Иванов
  // П., таб. № 123".
  for (size_t i : {size_t{1}, size_t{2}})
    if (const std::string part = column(i); !part.empty()) initials += part.substr(0, 1) + ".";
  if (!initials.empty()) out += " " + initials;
  // The literal is written in UTF-8 in the source and converted so that it matches the
  // Windows-1251 bytes of the row.
  if (const std::string number = column(3); !number.empty()) out += text::utf8ToCp1251(", таб. № ") + number;
  return out;
}

bool rowMatches(const LookupRow& row, std::string_view upperText) {
  if (upperText.empty()) return true;
  for (const std::string& c : row.columns) {
    // A column shorter than the text cannot contain it, so it is skipped without being
    // upper-cased.
    if (c.size() < upperText.size()) continue;
    if (text::upper1251(c).find(upperText) != std::string::npos) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// In memory.

MemoryLookupSource::MemoryLookupSource(LookupFields fields, std::vector<LookupRow> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)) {
  // The current record starts on the first row; an empty source keeps 0.
  if (!rows_.empty()) current_ = rows_.front().recNo;
}

LookupSource::Chunk MemoryLookupSource::scan(uint32_t afterRecNo, std::string_view filterUpper, int maxRows,
                                            int maxScan) {
  Chunk chunk;
  if (!available_) return chunk;
  size_t i = 0;
  if (afterRecNo != 0) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const LookupRow& r) { return r.recNo == afterRecNo; });
    // An afterRecNo that is not in the rows puts i past the end, so the chunk is empty and atEnd
    // is true.
    i = it == rows_.end() ? rows_.size() : static_cast<size_t>(it - rows_.begin()) + 1;
  }
  int scanned = 0;
  // When no row is looked at, lastRecNo stays afterRecNo and the caller continues from the same
  // place.
  chunk.lastRecNo = afterRecNo;
  // Either limit stops the loop. For example, with maxRows 2, maxScan 10 and matches at indices 0
  // and 3, four rows are looked at and lastRecNo is the record number of index 3.
  for (; i < rows_.size() && scanned < maxScan && static_cast<int>(chunk.rows.size()) < maxRows; ++i, ++scanned) {
    chunk.lastRecNo = rows_[i].recNo;
    if (rowMatches(rows_[i], filterUpper)) chunk.rows.push_back(rows_[i]);
  }
  rowsLookedAt_ += scanned;
  // atEnd is false when a limit stopped the loop with rows still left.
  chunk.atEnd = i >= rows_.size();
  return chunk;
}

size_t MemoryLookupSource::indexOf(uint32_t recNo) const {
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const LookupRow& r) { return r.recNo == recNo; });
  return static_cast<size_t>(it - rows_.begin());
}

LookupSource::Chunk MemoryLookupSource::scanBack(uint32_t beforeRecNo, std::string_view filterUpper, int maxRows,
                                                int maxScan) {
  Chunk chunk;
  // lastRecNo is set before the availability check, so an unavailable source hands beforeRecNo
  // back unchanged.
  chunk.lastRecNo = beforeRecNo;
  if (!available_) return chunk;
  // indexOf returns rows_.size() for an absent record, so an unknown beforeRecNo (for example 0)
  // scans back from the last row.
  size_t i = std::min(indexOf(beforeRecNo), rows_.size());
  int scanned = 0;
  for (; i > 0 && scanned < maxScan && static_cast<int>(chunk.rows.size()) < maxRows; --i, ++scanned) {
    chunk.lastRecNo = rows_[i - 1].recNo;
    if (rowMatches(rows_[i - 1], filterUpper)) chunk.rows.push_back(rows_[i - 1]);
  }
  rowsLookedAt_ += scanned;
  chunk.atEnd = i == 0;
  // Rows are collected nearest first; reversing puts them in table order, nearest last.
  std::reverse(chunk.rows.begin(), chunk.rows.end());
  return chunk;
}

std::optional<LookupRow> MemoryLookupSource::rowAt(uint32_t recNo) {
  const size_t i = indexOf(recNo);
  if (!available_ || i >= rows_.size()) return std::nullopt;
  ++rowsLookedAt_;
  return rows_[i];
}

std::optional<LookupRow> MemoryLookupSource::find(std::string_view key) {
  if (!available_) return std::nullopt;
  // Trailing blanks are cut from both sides before comparing, so "12  " finds a row whose key is
  // "12".
  const std::string_view want = text::trimRight(key);
  for (const LookupRow& r : rows_)
    if (text::trimRight(r.key) == want) return r;
  return std::nullopt;
}

std::optional<LookupRow> MemoryLookupSource::current() {
  if (!available_) return std::nullopt;
  for (const LookupRow& r : rows_)
    if (r.recNo == current_) return r;
  return std::nullopt;
}

// The record is not checked; a record number that no row has makes current() return nothing.
void MemoryLookupSource::moveTo(uint32_t recNo) { current_ = recNo; }

}  // namespace kebank::dialog
