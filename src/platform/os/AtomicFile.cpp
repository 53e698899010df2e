#include "platform/os/AtomicFile.h"

#include <atomic>
#include <charconv>
#include <string>
#include <system_error>

#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SystemError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kebank::os {
namespace fs = std::filesystem;

namespace {

BeforeRenameHook& hook() {
  static BeforeRenameHook h;
  return h;
}

// what: UTF-8 literal, shown with the file name and the system's reason.
[[noreturn]] void fail(const fs::path& path, const char* what, const SystemError& why) {
  throw fileError(what, shownNative(path), why);
}

constexpr size_t kBufferSize = 1 << 16;

}  // namespace

void setBeforeRenameHook(BeforeRenameHook h) { hook() = std::move(h); }

void syncDirectory(const fs::path& dir) {
#ifdef _WIN32
  (void)dir;  // MoveFileExW's write-through flag has flushed the rename already
#else
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // best effort: the rename itself already happened
  ::fsync(fd);
  ::close(fd);
#endif
}

size_t removeStaleTemporaries(const fs::path& dir) {
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // name.~PID.N.tmp, as temporarySibling makes it
    const std::string name = utf8Path(it->path().filename());
    const size_t mark = name.rfind(".~");
    if (mark == std::string::npos || name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
    const std::string rest = name.substr(mark + 2, name.size() - 4 - mark - 2);
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos) continue;
    if (rest.find_first_not_of("0123456789.") != std::string::npos) continue;
    unsigned long pid = 0;
    const auto parsed = std::from_chars(rest.data(), rest.data() + dot, pid);
    if (parsed.ec != std::errc() || pid == 0) continue;  // not a process number of ours
    // A live process may still be writing it (another installation's run
    // sharing the bank directory); only the dead leave leftovers.
    if (pid == currentProcessId() || processMayBeAlive(pid)) continue;
    std::error_code rm;
    if (fs::remove(it->path(), rm)) ++removed;
  }
  return removed;
}

fs::path temporarySibling(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  fs::path tmp = path;
  tmp += ".~" + std::to_string(currentProcessId()) + "." + std::to_string(counter++) + ".tmp";
  return tmp;
}

AtomicWriter::AtomicWriter(fs::path path) : path_(std::move(path)), tmp_(temporarySibling(path_)) {
  // A link, FIFO or device planted under the final name is refused, not
  // replaced or followed.
  requireRegularOrMissing(path_);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path_, ec);
  if (!ec && fs::exists(st)) mode_ = static_cast<unsigned>(st.permissions()) & 07777;
#ifdef _WIN32
  fd_ = createTemporaryFile(path_, tmp_);
#else
  fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
  if (fd_ < 0) fail(path_, "Не удалось создать файл", SystemError::last());
  buffer_.reserve(kBufferSize);
}

AtomicWriter::~AtomicWriter() {
  if (fd_ >= 0) closeFile(fd_);
  if (!committed_) {
    std::error_code ec;
    fs::remove(tmp_, ec);
  }
}

void AtomicWriter::flushBuffer() {
  if (!writeAll(fd_, buffer_)) fail(path_, "Ошибка записи файла", SystemError::last());
  buffer_.clear();
}

void AtomicWriter::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) flushBuffer();
  if (bytes.size() >= kBufferSize) {
    buffer_.assign(bytes);
    flushBuffer();
  } else {
    buffer_.append(bytes);
  }
}

void AtomicWriter::commit() {
  flushBuffer();
#ifndef _WIN32
  ::fchmod(fd_, static_cast<mode_t>(mode_));  // a failure leaves the file private, which is harmless
#endif
  if (!syncFile(fd_)) fail(path_, "Ошибка записи на диск файла", SystemError::last());
  const int fd = fd_;
  fd_ = -1;
  if (!closeFile(fd)) fail(path_, "Ошибка записи файла", SystemError::last());
  if (hook()) hook()(tmp_);
  if (!replaceFile(tmp_, path_)) fail(path_, "Не удалось заменить файл", SystemError::last());
  committed_ = true;
}

void replaceFileAtomically(const fs::path& path, std::string_view bytes) {
  AtomicWriter w(path);
  w.write(bytes);
  w.commit();
}

}  // namespace kebank::os
