// The safe file handling on POSIX systems (see SafeFile.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/AtomicFile.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SafeFileParts.h"
#include "platform/os/SystemError.h"

namespace kebank::os {
namespace fs = std::filesystem;
using namespace safefile;

namespace {

void fillStamp(const struct stat& st, FileStamp& s) {
  s.dev = static_cast<uint64_t>(st.st_dev);
  s.ino = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<int64_t>(st.st_size);
  s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Back to blocking mode after an open that must not wait.
void clearNonBlocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

// Writable for this process, and not marked read-only for everybody: the
// administrator may write anything, but a file or directory without any
// write permission was made read-only on purpose.
bool writableHere(const fs::path& path, int extra = 0) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK | extra) == 0;
}

}  // namespace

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

PathKind pathKind(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
  if (S_ISLNK(st.st_mode)) return PathKind::Link;
  return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

int openRegularFile(const fs::path& path, FileAccess access, unsigned createMode) {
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
    case FileAccess::ReadWrite: flags |= O_RDWR | O_CREAT; break;
  }
  const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(createMode));
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP || err == EMLINK) refuseLink(path);  // EMLINK: the BSDs
    // A FIFO opened for writing without a reader fails with ENXIO.
    if (err == ENXIO) refuseOther(path);
    failOn(path, "Не удалось открыть файл", SystemError(err));
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refuseOther(path);
  }
  clearNonBlocking(fd);
  return fd;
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

bool isWritableFile(const fs::path& path) { return writableHere(path); }

bool regularFileStamp(const fs::path& path, FileStamp& s) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fillStamp(st, s);
  return true;
}

bool anyFileStamp(const fs::path& path, FileStamp& s) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  fillStamp(st, s);
  return true;
}

void storeFile(const fs::path& path, std::string_view bytes) {
  const fs::path target = followLinks(path);
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) failOn(target, "Не удалось открыть файл", SystemError::last());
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
  overwriteInPlace(target, bytes);
}

long readSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long readSomeAt(int fd, char* buffer, size_t size, uint64_t off) {
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(off));
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool writeAt(int fd, const void* buffer, size_t n, uint64_t off) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(fd, p + done, n - done, static_cast<off_t>(off + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool truncateFile(int fd, uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool syncFile(int fd) { return ::fsync(fd) == 0; }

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

int createTemporaryFile(const fs::path& path, fs::path& tmp) {
  tmp = temporarySibling(path);
  return ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}

bool replaceFile(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  syncDirectory(to.parent_path());
  return true;
}

}  // namespace kebank::os
