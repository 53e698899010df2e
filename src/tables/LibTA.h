// Table access helpers (unit LibTA): the employee-code lookup key, the first
// month of the report year an employee is on the staff, the month names and
// appending text to a work file. Stateless; they read only the current record
// of an open cursor and never move it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/xbase/Cursor.h"

namespace kebank::tables {

// UNIC of the current record padded on the right with blanks to the declared
// width of UNIC: the key that ext_spis.ntx and ank.ntx are sought with.
std::string GetUnicKey(const xbase::Cursor& table);

// First month (1..12) of the report year sOtchGod in which the employee of
// the current record is on the staff, from DATA_IN; 1 when DATA_IN is empty
// or before the year, 13 when it is after the year. A year that is not a
// number throws kebank::KeBankError.
int GetFirstMes(const xbase::Cursor& table, std::string_view sOtchGod);

// Nominative month name, Windows-1251, for 1..12. Anything else throws
// std::out_of_range (callers never pass it).
std::string GetMesName(int month);

// Appends text to the file byte for byte (no code-page conversion), creating
// the file when it is missing and clearing a read-only flag first. Returns
// true; a file that cannot be opened or written throws kebank::IoError.
bool AppendStrToFile(std::string_view text, const std::string& fileName, bool append = true);

// Appends texts to one work file over a whole pass: the file is opened at the
// first append (created when missing, a read-only flag cleared) and stays
// open until close(), so a pass over 100,000 employees does not open and
// close it for every line. Nothing is created when nothing is appended. A
// link, FIFO or device in the file's place is refused (kebank::IoError).
class TextAppender {
 public:
  explicit TextAppender(std::string fileName);
  ~TextAppender();
  TextAppender(const TextAppender&) = delete;
  TextAppender& operator=(const TextAppender&) = delete;
  void append(std::string_view text);  // throws kebank::IoError
  void close();                        // flushes; throws kebank::IoError

 private:
  void flush();
  std::string fileName_;
  int fd_ = -1;
  std::string pending_;  // appended text not yet written
};

}  // namespace kebank::tables
