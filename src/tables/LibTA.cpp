/*
 * Employee lookup key, first staff month of a report year, month names and appending text to a
 * work file. GetUnicKey and GetFirstMes only read fields of the cursor's current record.
 * TextAppender opens its file through openForAppend on the first append and holds the FILE* until
 * close() or destruction.
 */
#include "tables/LibTA.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/Clipdelp.h"
#include "common/Dates.h"
#include "common/TextFiles.h"
#include "common/Errors.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

namespace kebank::tables {

std::string GetUnicKey(const xbase::Cursor& table) {
  return PadR(table.fieldString("UNIC"), table.fieldWidth("UNIC"), ' ');
}

// The year must be a plain decimal integer with nothing after it: "12x" or "" throws. With year
// "2012", DATA_IN 2012-05-10 gives 5, 2011-03-01 gives 1, and 2013-01-15 gives 13.
int GetFirstMes(const xbase::Cursor& table, std::string_view sOtchGod) {
  int year = 0;
  const auto* end = sOtchGod.data() + sOtchGod.size();
  const auto r = std::from_chars(sOtchGod.data(), end, year);
  if (sOtchGod.empty() || r.ec != std::errc() || r.ptr != end)
    throw KeBankError("'" + std::string(sOtchGod) + "' is not a valid integer value");
  int32_t joined = table.fieldDate("DATA_IN");
  // An empty date reads as 0 and becomes 1 January of the report year, so the result is 1.
  if (joined == 0) joined = dayNumber(year, 1, 1);
  const YearMonthDay d = fromDayNumber(joined);
  if (d.year < year) return 1;
  if (d.year > year) return 13;
  return d.month;
}

std::string GetMesName(int month) {
  if (month < 1 || month > 12) throw std::out_of_range("month number out of range");
  return monthNameNominative(month);
}

namespace {

std::FILE* openForAppend(const std::string& fileName, bool append) {
  const std::filesystem::path path = os::resolvePath(fileName);
  // A read-only flag left on the work file must not stop the run.
  struct stat st {};
  // Only the owner's write bit is checked and added; the rest of the mode is kept as it was.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
    ::chmod(path.c_str(), st.st_mode | S_IWUSR);
  // "wb" truncates an existing file; "ab" keeps its contents and writes after them.
  std::FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (!f) throw IoError(text::w("Ошибка записи в файл ") + fileName + ": " + std::strerror(errno));
  return f;
}

}  // namespace

bool AppendStrToFile(std::string_view text, const std::string& fileName, bool append) {
  return WriteStrToFile(text, fileName, append, true);
}

TextAppender::TextAppender(std::string fileName) : fileName_(std::move(fileName)) {}

TextAppender::~TextAppender() {
  if (file_) std::fclose(file_);
}

void TextAppender::append(std::string_view text) {
  if (!file_) file_ = openForAppend(fileName_, true);
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    throw IoError(text::w("Ошибка записи в файл ") + fileName_ + ": " + std::strerror(errno));
}

void TextAppender::close() {
  if (!file_) return;
  std::FILE* f = file_;
  // file_ is cleared before fclose, so a failing close leaves the object closed and the destructor
  // does not close the same FILE* a second time.
  file_ = nullptr;
  if (std::fclose(f) != 0)
    throw IoError(text::w("Ошибка записи в файл ") + fileName_ + ": " + std::strerror(errno));
}

}  // namespace kebank::tables
