#include "platform/os/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Errors.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

namespace kebank::os {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const fs::path& path, const char* whatUtf8) {
  throw IoError(text::w(whatUtf8) + " " + toModuleText(path));
}

[[noreturn]] void refuseLink(const fs::path& path) {
  throw IoError(text::w("Файл ") + toModuleText(path) +
                text::w(" является символической ссылкой; программа не открывает файлы через ссылки"));
}

[[noreturn]] void refuseOther(const fs::path& path) { throw IoError(notRegularFileMessage(toModuleText(path))); }

void fillStamp(const struct stat& st, FileStamp& s) {
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Back to blocking mode after an open that must not wait.
void clearNonBlocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

}  // namespace

std::string notRegularFileMessage(const std::string& shownName) {
  return text::w("На месте файла ") + shownName + text::w(" находится не обычный файл (канал, устройство или каталог)");
}

ReadOpen openForReadingFollowingLinks(const fs::path& path) {
  ReadOpen r;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    r.outcome = errno == ENOENT || errno == ENOTDIR ? ReadOpen::Missing : ReadOpen::Failed;
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.outcome = ReadOpen::NotRegular;
    return r;
  }
  // The name may be replaced between the look and the open: the open itself
  // does not wait either, and the descriptor is checked again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    r.outcome = errno == ENOENT || errno == ENOTDIR ? ReadOpen::Missing : ReadOpen::Failed;
    return r;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.outcome = ReadOpen::NotRegular;
    return r;
  }
  clearNonBlocking(fd);
  fillStamp(st, r.stamp);
  r.fd = fd;
  r.outcome = ReadOpen::Opened;
  return r;
}

FdCloser::~FdCloser() {
  if (fd >= 0) ::close(fd);
}

PathKind pathKind(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
  if (S_ISLNK(st.st_mode)) return PathKind::Link;
  return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

void requireRegularOrMissing(const fs::path& path) {
  switch (pathKind(path)) {
    case PathKind::Missing:
    case PathKind::Regular: return;
    case PathKind::Link: refuseLink(path);
    case PathKind::Other: refuseOther(path);
  }
}

int openRegularFile(const fs::path& path, FileAccess access, mode_t createMode) {
  // A device is not even opened (opening some has effects of its own); the
  // descriptor is checked again below, since the name may change between.
  requireRegularOrMissing(path);
  // O_NONBLOCK: opening a FIFO with no writer (or a device) must not wait;
  // the descriptor is checked and switched back to blocking mode below.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Update: flags |= O_WRONLY; break;
    case FileAccess::Append: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
  }
  const int fd = ::open(path.c_str(), flags, createMode);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP || err == EMLINK) refuseLink(path);  // EMLINK: the BSDs
    // A FIFO opened for writing without a reader fails with ENXIO.
    if (err == ENXIO) refuseOther(path);
    throw IoError(text::w("Не удалось открыть файл ") + toModuleText(path) + " (" + std::strerror(err) + ")");
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refuseOther(path);
  }
  clearNonBlocking(fd);
  return fd;
}

void requireReplaceableOutput(const fs::path& path, std::string_view magic) {
  if (pathKind(path) == PathKind::Missing) return;
  const int fd = openRegularFile(path, FileAccess::Read);
  FdCloser closer{fd};
  std::string head(magic.size(), '\0');
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != head.size() || head != magic)
    refuse(path, "Программа не перезаписывает файл, который не является её прежним отчётом:");
}

std::string readRegularFile(const fs::path& path, bool& exists) {
  exists = false;
  if (pathKind(path) == PathKind::Missing) return {};
  const int fd = openRegularFile(path, FileAccess::Read);
  FdCloser closer{fd};
  exists = true;
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError(text::w("Ошибка чтения файла ") + toModuleText(path) + " (" + std::strerror(errno) + ")");
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

fs::path followLinks(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? path : real;
}

void clearReadOnly(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    ::chmod(path.c_str(), st.st_mode | S_IWUSR);
}

bool removeRegularFile(const fs::path& path) {
  requireRegularOrMissing(path);
  clearReadOnly(path);
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

namespace {

// Writable for this process, and not marked read-only for everybody: the
// administrator may write anything, but a file or directory without any
// write permission was made read-only on purpose.
bool writableHere(const fs::path& path, int extra = 0) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK | extra) == 0;
}

}  // namespace

bool isWritableFile(const fs::path& path) { return writableHere(path); }

bool regularFileStamp(const fs::path& path, FileStamp& s) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fillStamp(st, s);
  return true;
}

void storeFile(const fs::path& path, std::string_view bytes) {
  const fs::path target = followLinks(path);
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) throw IoError(text::w("Не удалось открыть файл ") + toModuleText(target) + " (" +
                                       std::strerror(errno) + ")");
    replaceFileAtomically(target, bytes);
    return;
  }
  if (S_ISLNK(st.st_mode)) refuseLink(target);  // a link that leads nowhere
  if (!S_ISREG(st.st_mode)) refuseOther(target);
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const bool replaceable = st.st_nlink == 1 && st.st_uid == ::geteuid() && st.st_gid == ::getegid() &&
                           writableHere(dir, X_OK);
  if (replaceable) {
    replaceFileAtomically(target, bytes);
    return;
  }
  const int fd = openRegularFile(target, FileAccess::Update);
  FdCloser closer{fd};
  const auto fail = [&](const char* what) {
    throw IoError(text::w(what) + " " + toModuleText(target) + " (" + std::strerror(errno) + ")");
  };
  if (::lseek(fd, 0, SEEK_SET) != 0 || !writeAll(fd, bytes)) fail("Ошибка записи файла");
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) fail("Ошибка записи файла");
  if (::fsync(fd) != 0) fail("Ошибка записи на диск файла");
}

long readSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool closeFile(int fd) { return ::close(fd) == 0; }

bool writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace kebank::os
