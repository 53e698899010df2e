// Table access helpers (unit TableAccess): the employee-code lookup key, and
// appending text to a work file. GetUnicKey reads only the current record of
// an open cursor and never moves it.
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
