// Texts of the engine's damaged-file errors.
#include "platform/xbase/XbaseError.h"

#include "platform/text/CodePage.h"

namespace kebank::xbase {

namespace {

std::string fileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string tableMessage(const std::string& tablePath, const std::string& reason) {
  return text::w("Таблица ") + tablePath + text::w(" повреждена: ") + reason +
         text::w(". Восстановите её в программе расчёта зарплаты или из резервной копии.");
}

std::string indexMessage(const std::string& indexPath, const std::string& tablePath) {
  std::string m = text::w("Индекс ") + indexPath + text::w(" повреждён или не соответствует таблице ");
  m += tablePath.empty() ? text::w("(неизвестна)") : fileNameOf(tablePath);
  return m + text::w(". Переиндексируйте базы в программе расчёта зарплаты.");
}

}  // namespace

DamagedTableError::DamagedTableError(const std::string& table, const std::string& why)
    : XbaseError(tableMessage(table, why)), tablePath(table), reason(why) {}

DamagedIndexError::DamagedIndexError(const std::string& index, const std::string& table, const std::string& what)
    : XbaseError(indexMessage(index, table)), indexPath(index), tablePath(table), detail(what) {}

}  // namespace kebank::xbase
