// The table engine's errors: their messages are shown to the user as they
// stand (Windows-1251).
#pragma once

#include <string>

#include "platform/os/Errors.h"

namespace kebank::xbase {

struct XbaseError : KeBankError {
  using KeBankError::KeBankError;
  // The engine's message about one file: failed ("Read error.") followed by
  // "\rFile: " and the path as the system names the file (os::shownPath),
  // then, when given, the system's reason on a line of its own. Every
  // engine message that names its file is built here.
  XbaseError(const std::string& failed, const std::string& path, const std::string& reason = {});

 private:
  struct Shown {
    std::string path;
  };
  XbaseError(const std::string& failed, Shown file, const std::string& reason);
};

// A table whose file disagrees with its own header (length, record length,
// header length, record flags). The message names the table and says what
// disagrees; the table is never read past such a finding.
struct DamagedTableError : XbaseError {
  DamagedTableError(const std::string& tablePath, const std::string& reason);
  std::string tablePath;
  std::string reason;  // Windows-1251, without the table's name
};

// An index that is damaged or no longer matches its table: a page out of
// range, a loop or cross-link of pages, an entry whose record carries another
// key or does not exist. The message names the index and the table and
// tells the accountant to rebuild the indexes; detail says what was found
// (plain ASCII, for support staff and the inspector).
struct DamagedIndexError : XbaseError {
  DamagedIndexError(const std::string& indexPath, const std::string& tablePath, const std::string& detail);
  std::string indexPath;
  std::string tablePath;
  std::string detail;
};

}  // namespace kebank::xbase
