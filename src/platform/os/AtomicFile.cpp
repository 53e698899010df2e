#include "platform/os/AtomicFile.h"

#include <charconv>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/text/CodePage.h"

namespace kebank::os {
namespace fs = std::filesystem;

namespace {

BeforeRenameHook& hook() {
  static BeforeRenameHook h;
  return h;
}

// what: UTF-8 literal, shown with the file name and the system's reason.
[[noreturn]] void fail(const fs::path& path, const char* what, int err) {
  throw IoError(text::w(what) + " " + toModuleText(path) + " (" + std::strerror(err) + ")");
}

constexpr size_t kBufferSize = 1 << 16;

}  // namespace

void setBeforeRenameHook(BeforeRenameHook h) { hook() = std::move(h); }

void syncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // best effort: the rename itself already happened
  ::fsync(fd);
  ::close(fd);
}

size_t removeStaleTemporaries(const fs::path& dir) {
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // name.~PID.N.tmp, as temporarySibling makes it
    const std::string name = it->path().filename().string();
    const size_t mark = name.rfind(".~");
    if (mark == std::string::npos || name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
    const std::string rest = name.substr(mark + 2, name.size() - 4 - mark - 2);
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos) continue;
    if (rest.find_first_not_of("0123456789.") != std::string::npos) continue;
    pid_t pid = 0;
    const auto parsed = std::from_chars(rest.data(), rest.data() + dot, pid);
    if (parsed.ec != std::errc() || pid <= 0) continue;  // not a process number of ours
    // A live process may still be writing it (another installation's run
    // sharing the bank directory); only the dead leave leftovers.
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM) continue;
    std::error_code rm;
    if (fs::remove(it->path(), rm)) ++removed;
  }
  return removed;
}

fs::path temporarySibling(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  fs::path tmp = path;
  tmp += ".~" + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
  return tmp;
}

AtomicWriter::AtomicWriter(fs::path path) : path_(std::move(path)), tmp_(temporarySibling(path_)) {
  // A link, FIFO or device planted under the final name is refused, not
  // replaced or followed.
  requireRegularOrMissing(path_);
  struct stat st{};
  if (::lstat(path_.c_str(), &st) == 0) mode_ = st.st_mode & 07777;
  fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) fail(path_, "Не удалось создать файл", errno);
  buffer_.reserve(kBufferSize);
}

AtomicWriter::~AtomicWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) {
    std::error_code ec;
    fs::remove(tmp_, ec);
  }
}

void AtomicWriter::flushBuffer() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path_, "Ошибка записи файла", errno);
    }
    done += static_cast<size_t>(n);
  }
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
  ::fchmod(fd_, static_cast<mode_t>(mode_));  // a failure leaves the file private, which is harmless
  if (::fsync(fd_) != 0) fail(path_, "Ошибка записи на диск файла", errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(path_, "Ошибка записи файла", errno);
  if (hook()) hook()(tmp_);
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) fail(path_, "Не удалось заменить файл", errno);
  committed_ = true;
  syncDirectory(path_.parent_path());
}

void replaceFileAtomically(const fs::path& path, std::string_view bytes) {
  AtomicWriter w(path);
  w.write(bytes);
  w.commit();
}

}  // namespace kebank::os
