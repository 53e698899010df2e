/*
 * TextAppender gathers appended text in pending_ and writes it to a descriptor opened on the first
 * append. It writes whenever 64 KiB have built up, and again at close() or destruction. Only
 * close() and flush() report a failed write. The destructor writes what is left and drops any
 * error.
 */
#include "tables/TableAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "common/Padding.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"

namespace kebank::tables {

std::string GetUnicKey(const xbase::Cursor& table) {
  return PadR(table.fieldString("UNIC"), table.fieldWidth("UNIC"), ' ');
}

TextAppender::TextAppender(std::string fileName) : fileName_(std::move(fileName)) {}

namespace {
// Text gathered before one write: a pass appends a short line per employee.
constexpr size_t kAppendBlock = 64 * 1024;
}  // namespace

TextAppender::~TextAppender() {
  if (fd_ < 0) return;
  // Errors here are ignored, so a caller that needs to know the text reached the file must call
  // close().
  os::writeAll(fd_, pending_);
  os::closeFile(fd_);
}

void TextAppender::flush() {
  // On failure the exception is thrown before the clear, so the text stays in pending_.
  if (!pending_.empty() && !os::writeAll(fd_, pending_))
    throw os::fileFailure("Ошибка записи в файл", os::shownPath(fileName_), os::SystemError::last());
  pending_.clear();
}

void TextAppender::append(std::string_view text) {
  if (fd_ < 0) {
    const std::filesystem::path path = os::resolvePath(fileName_);
    // A read-only flag left on the work file must not stop the run.
    os::clearReadOnly(path);
    fd_ = os::openRegularFile(path, os::FileAccess::Append);
  }
  pending_.append(text);
  // For example, 64-byte lines reach the file in batches of 1,024 lines, not one write per line.
  if (pending_.size() >= kAppendBlock) flush();
}

void TextAppender::close() {
  if (fd_ < 0) return;
  // fd_ is reset before anything can throw, so a failed close() is not repeated by the destructor.
  const int fd = std::exchange(fd_, -1);
  const bool written = os::writeAll(fd, pending_);
  // The write's error is taken now because closeFile may overwrite the last system error. When the
  // write failed, its error is the one reported; otherwise the close's error is.
  const os::SystemError writeError = os::SystemError::last();
  pending_.clear();
  const bool closed = os::closeFile(fd);
  if (!written || !closed)
    throw os::fileFailure("Ошибка записи в файл", os::shownPath(fileName_),
                          written ? os::SystemError::last() : writeError);
}

}  // namespace kebank::tables
