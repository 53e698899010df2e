// Creates a dBase III table exactly as Clipper writes one: version byte 0x03,
// the date of the last update, the record count, header length 32 + 32 * n + 2
// (0x0D then 0x00 after the field descriptors), blank-padded records and 0x1A
// at the end.
//
// The table is written to a temporary file in the target directory and put
// under its final name only by close(); a writer destroyed without close(),
// or a failure on the way, leaves nothing under the final name.
//
// Values are stored as the table driver stores them: text blank-padded or cut
// to the field width (bytes as given, no code-page change), numbers right-
// aligned with the field's decimals (rounded half away from zero; '*' in every
// position when they do not fit), dates "yyyymmdd", logical values "T"/"F",
// and an empty value as blanks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/DbfTypes.h"

namespace kebank::xbase {

struct HeaderDate {
  int year = 0, month = 0, day = 0;  // 0 = today
};

class DbfWriter {
 public:
  // Starts a new table at path (Windows-style or native; resolved
  // case-insensitively). Throws XbaseError when the layout is invalid or the
  // directory cannot take the file. An existing file at path is replaced by close().
  static std::unique_ptr<DbfWriter> create(const std::string& path, const std::vector<FieldDef>& fields,
                                           HeaderDate date = {});
  ~DbfWriter();
  DbfWriter(const DbfWriter&) = delete;
  DbfWriter& operator=(const DbfWriter&) = delete;

  const std::vector<FieldDef>& fields() const;
  int fieldIndex(std::string_view name) const;  // -1 when missing; any letter case
  uint32_t recCount() const;

  // Appends a blank record and makes it current; returns its number (1-based).
  uint32_t appendBlank();
  // Appends a record from raw bytes per field (each blank-padded or cut to its width).
  uint32_t appendRaw(const std::vector<std::string>& fieldBytes);

  // Setters on the current (last appended) record.
  void setText(int field, std::string_view text);     // stored bytes, padded/cut
  // Number given as value / 10^scale (e.g. money in ten-thousandths: scale 4).
  void setScaled(int field, int64_t value, int scale);
  void setInteger(int field, int64_t value) { setScaled(field, value, 0); }
  void setDate(int field, int32_t dayNumber);  // 0 -> blanks
  void setLogical(int field, bool value);

  // Marks record recNo deleted ('*') or live again.
  void setDeleted(uint32_t recNo, bool deleted = true);

  // Writes the header and the end-of-file mark, flushes, and moves the file
  // to its final name. Throws XbaseError on any I/O failure (nothing is left
  // under the final name then).
  void close();
  const std::string& path() const;

 private:
  DbfWriter();
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Formats value / 10^scale as a dBase number field of width and decimals:
// right-aligned, rounded half away from zero; all '*' when it does not fit.
std::string formatDbfNumber(int64_t value, int scale, int width, int decimals);

}  // namespace kebank::xbase
