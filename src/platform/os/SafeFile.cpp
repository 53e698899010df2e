#include "platform/os/SafeFile.h"

#include <cerrno>
#include <cstring>

#include "platform/os/AtomicFile.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kebank::os {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const fs::path& path, const char* whatUtf8) {
  const std::string shown = shownNative(path);
  throw IoError(text::w(whatUtf8) + " " + shown, text::w(whatUtf8), shown, {});
}

[[noreturn]] void refuseLink(const fs::path& path) {
  throw IoError(text::w("Файл ") + shownNative(path) +
                text::w(" является символической ссылкой; программа не открывает файлы через ссылки"));
}

[[noreturn]] void refuseOther(const fs::path& path) { throw IoError(notRegularFileMessage(shownNative(path))); }

[[noreturn]] void failOn(const fs::path& path, const char* whatUtf8, const SystemError& why) {
  throw fileError(whatUtf8, shownNative(path), why);
}

}  // namespace

std::string notRegularFileMessage(const std::string& shownName) {
  return text::w("На месте файла ") + shownName + text::w(" находится не обычный файл (канал, устройство или каталог)");
}

FdCloser::~FdCloser() {
  if (fd >= 0) closeFile(fd);
}

void requireRegularOrMissing(const fs::path& path) {
  switch (pathKind(path)) {
    case PathKind::Missing:
    case PathKind::Regular: return;
    case PathKind::Link: refuseLink(path);
    case PathKind::Other: refuseOther(path);
  }
}

void requireReplaceableOutput(const fs::path& path, std::string_view magic) {
  if (pathKind(path) == PathKind::Missing) return;
  const int fd = openRegularFile(path, FileAccess::Read);
  FdCloser closer{fd};
  std::string head(magic.size(), '\0');
  size_t got = 0;
  while (got < head.size()) {
    const long n = readSome(fd, head.data() + got, head.size() - got);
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
    const long n = readSome(fd, buf, sizeof buf);
    if (n < 0) failOn(path, "Ошибка чтения файла", SystemError::last());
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

bool readAt(int fd, void* buffer, size_t n, uint64_t off, size_t* got) {
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < n) {
    const long r = readSomeAt(fd, p + done, n - done, off + done);
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  if (got) *got = done;
  return done == n;
}

// Writes the content over the file in place: owner, permissions and every
// other name of the file stay.
static void overwriteInPlace(const fs::path& target, std::string_view bytes) {
  const int fd = openRegularFile(target, FileAccess::Update);
  FdCloser closer{fd};
  if (!writeAt(fd, bytes.data(), bytes.size(), 0)) failOn(target, "Ошибка записи файла", SystemError::last());
  if (!truncateFile(fd, bytes.size())) failOn(target, "Ошибка записи файла", SystemError::last());
  if (!syncFile(fd)) failOn(target, "Ошибка записи на диск файла", SystemError::last());
}

#ifndef _WIN32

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

#else  // _WIN32

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int64_t ticksToNs(FILETIME t) {
  return static_cast<int64_t>((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 100;
}

void fillStamp(const BY_HANDLE_FILE_INFORMATION& info, FileStamp& s) {
  s.dev = info.dwVolumeSerialNumber;
  s.ino = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.size = static_cast<int64_t>((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  s.mtimeNs = ticksToNs(info.ftLastWriteTime);
  s.ctimeNs = s.mtimeNs;
}

bool isMissingCode(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// A HANDLE to a plain disk file handed over to a C runtime descriptor, which
// then owns it (closeFile closes both).
int adopt(HANDLE h) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

bool isPlainFile(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool stampOf(const fs::path& path, FileStamp& s, bool directoryToo) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) &&
                  (directoryToo || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
  CloseHandle(h);
  if (ok) fillStamp(info, s);
  return ok;
}

}  // namespace

ReadOpen openForReadingFollowingLinks(const fs::path& path) {
  ReadOpen r;
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    r.outcome = isMissingCode(GetLastError()) ? ReadOpen::Missing : ReadOpen::Failed;
    return r;
  }
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
    r.outcome = ReadOpen::NotRegular;
    return r;
  }
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    r.outcome = isMissingCode(GetLastError()) ? ReadOpen::Missing : ReadOpen::Failed;
    return r;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    r.outcome = ReadOpen::NotRegular;
    return r;
  }
  r.fd = adopt(h);
  if (r.fd < 0) return r;
  fillStamp(info, r.stamp);
  r.outcome = ReadOpen::Opened;
  return r;
}

PathKind pathKind(const fs::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return isMissingCode(GetLastError()) ? PathKind::Missing : PathKind::Other;
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
  return attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? PathKind::Other : PathKind::Regular;
}

int openRegularFile(const fs::path& path, FileAccess access, unsigned /*createMode*/) {
  requireRegularOrMissing(path);
  DWORD rights = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (access) {
    case FileAccess::Read: break;
    case FileAccess::Update: rights = GENERIC_WRITE | FILE_READ_ATTRIBUTES; break;
    case FileAccess::Append:
      // Appending only: every write lands at the end, whoever else writes.
      rights = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      break;
    case FileAccess::ReadWrite:
      rights = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
  }
  // FILE_FLAG_OPEN_REPARSE_POINT: a link put in place meanwhile is opened
  // itself, not followed, and then refused below.
  HANDLE h = CreateFileW(path.c_str(), rights, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) failOn(path, "Не удалось открыть файл", SystemError::last());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!isPlainFile(h, info)) {
    CloseHandle(h);
    refuseOther(path);
  }
  const int fd = adopt(h);
  if (fd < 0) failOn(path, "Не удалось открыть файл", SystemError::last());
  return fd;
}

void clearReadOnly(const fs::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      (attrs & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attrs & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

bool removeRegularFile(const fs::path& path) {
  requireRegularOrMissing(path);
  clearReadOnly(path);
  return DeleteFileW(path.c_str()) || isMissingCode(GetLastError());
}

bool isWritableFile(const fs::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_READONLY)) return false;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool regularFileStamp(const fs::path& path, FileStamp& s) { return stampOf(path, s, false); }

bool anyFileStamp(const fs::path& path, FileStamp& s) { return stampOf(path, s, true); }

void storeFile(const fs::path& path, std::string_view bytes) {
  const fs::path target = followLinks(path);
  const DWORD attrs = GetFileAttributesW(target.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    if (!isMissingCode(GetLastError())) failOn(target, "Не удалось открыть файл", SystemError::last());
    replaceFileAtomically(target, bytes);
    return;
  }
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) refuseLink(target);
  if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) refuseOther(target);
  // A file with other names (hard links) keeps them only when written in place.
  HANDLE h = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool single = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1;
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (single) {
    replaceFileAtomically(target, bytes);
    return;
  }
  overwriteInPlace(target, bytes);
}

long readSome(int fd, char* buffer, size_t size) {
  DWORD got = 0;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(handleOf(fd), buffer, want, &got, nullptr)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return static_cast<long>(got);
}

long readSomeAt(int fd, char* buffer, size_t size, uint64_t off) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(off);
  at.OffsetHigh = static_cast<DWORD>(off >> 32);
  DWORD got = 0;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(handleOf(fd), buffer, want, &got, &at)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return static_cast<long>(got);
}

bool writeAt(int fd, const void* buffer, size_t n, uint64_t off) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(off + done);
    at.OffsetHigh = static_cast<DWORD>((off + done) >> 32);
    DWORD put = 0;
    const DWORD want = n - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n - done);
    if (!WriteFile(handleOf(fd), p + done, want, &put, &at)) return false;
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += put;
  }
  return true;
}

bool writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    const size_t rest = bytes.size() - done;
    const DWORD want = rest > 0x40000000 ? 0x40000000 : static_cast<DWORD>(rest);
    if (!WriteFile(handleOf(fd), bytes.data() + done, want, &put, nullptr)) return false;
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += put;
  }
  return true;
}

bool truncateFile(int fd, uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  const HANDLE h = handleOf(fd);
  return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

bool syncFile(int fd) { return FlushFileBuffers(handleOf(fd)); }

bool closeFile(int fd) {
  if (_close(fd) == 0) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

int createTemporaryFile(const fs::path& path, fs::path& tmp) {
  tmp = temporarySibling(path);
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : adopt(h);
}

bool replaceFile(const fs::path& from, const fs::path& to) {
  // Another program (the payroll program, an antivirus, a viewer) holding
  // the target open without sharing deletion makes the replace fail for as
  // long as it holds it; a short hold is waited out.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD err = GetLastError();
    const bool held = err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED || err == ERROR_LOCK_VIOLATION;
    if (!held || attempt >= 20) {
      SetLastError(err);
      return false;
    }
    Sleep(100);
  }
}

#endif

}  // namespace kebank::os
