// Texts of the engine's errors: the file each names, and the damaged files.
#include "platform/xbase/XbaseError.h"

#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

namespace kebank::xbase {

namespace {

// Starts the file line of the message; the carriage return puts the path on a line below the
// failed text.
const char* const kFileLabel = "\rFile: ";

// Keeps what follows the last slash or backslash, so "C:\DB\SPIS.DBF" gives "SPIS.DBF"; a path
// with neither is returned whole.
std::string fileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string tableMessage(const std::string& tablePath, const std::string& reason) {
  return text::w("Таблица ") + os::shownPath(tablePath) + text::w(" повреждена: ") + reason +
         text::w(". Восстановите её в программе расчёта зарплаты или из резервной копии.");
}

// The index is named by its shown path, the table only by its file name, or by a fixed text in
// parentheses when its path is empty.
std::string indexMessage(const std::string& indexPath, const std::string& tablePath) {
  std::string m = text::w("Индекс ") + os::shownPath(indexPath) + text::w(" повреждён или не соответствует таблице ");
  m += tablePath.empty() ? text::w("(неизвестна)") : fileNameOf(tablePath);
  return m + text::w(". Переиндексируйте базы в программе расчёта зарплаты.");
}

std::string withReason(const std::string& message, const std::string& reason) {
  return reason.empty() ? message : message + "\r" + reason;
}

}  // namespace

// The Shown wrapper selects the private overload, so the path goes through os::shownPath once,
// here, and is not converted again.
XbaseError::XbaseError(const std::string& failed, const std::string& path, const std::string& reason)
    : XbaseError(failed, Shown{os::shownPath(path)}, reason) {}

XbaseError::XbaseError(const std::string& failed, Shown file, const std::string& reason)
    : KeBankError(withReason(failed + kFileLabel + file.path, reason), failed, file.path, reason) {}

// This four-argument call reaches the inherited KeBankError constructor, so the message is
// tableMessage's text alone, without a file line, and the failed part holds only the reason.
DamagedTableError::DamagedTableError(const std::string& table, const std::string& why)
    : XbaseError(tableMessage(table, why), why, os::shownPath(table), {}),
      tablePath(table),
      reason(why) {}

DamagedIndexError::DamagedIndexError(const std::string& index, const std::string& table, const std::string& what)
    : XbaseError(indexMessage(index, table), text::w("Индекс повреждён или не соответствует таблице"),
                 os::shownPath(index), {}),
      indexPath(index),
      tablePath(table),
      detail(what) {}

}  // namespace kebank::xbase
