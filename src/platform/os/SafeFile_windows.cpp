// The safe file handling on Windows (see SafeFile.h).
#include <io.h>
#include <windows.h>

#include "platform/os/AtomicFile.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SafeFileParts.h"
#include "platform/os/SystemError.h"

namespace kebank::os {
namespace fs = std::filesystem;
using namespace safefile;

namespace {

// Every handle opened here shares reading, writing and deletion, so other programs that hold the
// tables open are not shut out, and they may still rename or delete a file this module has open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The read and write primitives below work on the HANDLE behind the C runtime descriptor, never
// through the runtime's own I/O.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// FILETIME counts 100-nanosecond ticks; the two 32-bit halves are joined and multiplied by 100, so
// high 0 and low 5 give 500 ns.
int64_t ticksToNs(FILETIME t) {
  return static_cast<int64_t>((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 100;
}

// No separate change time is read here, so ctimeNs repeats the last write time. The file index
// joins its halves: high 1 and low 2 give 0x100000002.
void fillStamp(const BY_HANDLE_FILE_INFORMATION& info, FileStamp& s) {
  s.dev = info.dwVolumeSerialNumber;
  s.ino = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.size = static_cast<int64_t>((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  s.mtimeNs = ticksToNs(info.ftLastWriteTime);
  s.ctimeNs = s.mtimeNs;
}

// Both a missing file and a missing directory on the way count as nothing there, as ENOENT and
// ENOTDIR do on POSIX.
bool isMissingCode(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// A HANDLE to a plain disk file handed over to a C runtime descriptor, which
// then owns it (closeFile closes both).
int adopt(HANDLE h) {
  // On failure the handle was not taken over, so it is closed here. The last error is set so that
  // SystemError::last() at the caller names a shortage of descriptors.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

// Pipes, consoles and devices report another file type and fail the first test before any
// information is read. A reparse point opened as itself is refused like a directory.
bool isPlainFile(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory at all, so anyFileStamp can
// stamp one. Links on the way are followed, since the reparse flag is not given. With directoryToo
// false, a directory yields false.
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

// A directory is refused from its attributes before any open. Links are followed by the open, and
// the handle's own type and attributes are checked again, since the name may be replaced between
// the look and the open.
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
  // When adopt fails, the handle is already closed, the outcome stays Failed (its default) and the
  // last error was set by adopt.
  if (r.fd < 0) return r;
  fillStamp(info, r.stamp);
  r.outcome = ReadOpen::Opened;
  return r;
}

PathKind pathKind(const fs::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return isMissingCode(GetLastError()) ? PathKind::Missing : PathKind::Other;
  // GetFileAttributesW reports a link's own attributes, and this test comes first, so a link to a
  // directory is a Link, not Other.
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
  return attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? PathKind::Other : PathKind::Regular;
}

// createMode has no use here: a new file gets the default security that CreateFileW gives with no
// security attributes.
int openRegularFile(const fs::path& path, FileAccess access, unsigned /*createMode*/) {
  requireRegularOrMissing(path);
  DWORD rights = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (access) {
    case FileAccess::Read: break;
    // GENERIC_WRITE carries no right to read attributes, and GetFileInformationByHandle in
    // isPlainFile needs it.
    case FileAccess::Update: rights = GENERIC_WRITE | FILE_READ_ATTRIBUTES; break;
    case FileAccess::Append:
      // Appending only: every write lands at the end, whoever else writes.
      rights = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
      // OPEN_ALWAYS creates a missing file and opens an existing one without truncating it, like
      // O_CREAT without O_TRUNC.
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
  // A link opened as itself carries FILE_ATTRIBUTE_REPARSE_POINT, so here it is refused through
  // refuseOther, not refuseLink.
  if (!isPlainFile(h, info)) {
    CloseHandle(h);
    refuseOther(path);
  }
  const int fd = adopt(h);
  if (fd < 0) failOn(path, "Не удалось открыть файл", SystemError::last());
  return fd;
}

// A link, like a directory, is skipped, so nothing is changed through it. Only the read-only bit
// is cleared; the other attributes are written back as they were.
void clearReadOnly(const fs::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      (attrs & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attrs & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

// requireRegularOrMissing throws before anything is touched. A file that is gone by the time
// DeleteFileW runs still counts as removed.
bool removeRegularFile(const fs::path& path) {
  requireRegularOrMissing(path);
  clearReadOnly(path);
  return DeleteFileW(path.c_str()) || isMissingCode(GetLastError());
}

bool isWritableFile(const fs::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_READONLY)) return false;
  // Writability is proved by opening the file for writing and closing it at once; OPEN_EXISTING
  // leaves the content as it is.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool regularFileStamp(const fs::path& path, FileStamp& s) { return stampOf(path, s, false); }

bool anyFileStamp(const fs::path& path, FileStamp& s) { return stampOf(path, s, true); }

// Unlike the POSIX half, owner, group and directory rights are not examined: a file with one name
// is replaced whole, and one with more names is written in place.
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
  // If the link count cannot be read, single is false and the content is written in place.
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
  // ReadFile takes a DWORD count, so one call asks for at most 1 GiB (0x40000000). A larger
  // request comes back short, and the count fits a 32-bit long.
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
  // With an offset past the end, ReadFile fails with ERROR_HANDLE_EOF; that, like an empty read,
  // comes out as 0.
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
    // Each piece is capped at 1 GiB, and the offset moves on by what was written, so after a short
    // write the next piece starts where it stopped.
    const DWORD want = n - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n - done);
    if (!WriteFile(handleOf(fd), p + done, want, &put, &at)) return false;
    // A write that succeeds with zero bytes would loop forever, so it becomes a failure with a
    // reason that SystemError::last() can report.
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
    // Without an offset, the write goes at the file pointer, or at the end for a handle opened
    // with FILE_APPEND_DATA only.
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
  // SetEndOfFile cuts or extends the file at the file pointer, so the pointer is moved there
  // first, and it stays at the new length afterwards.
  return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

bool syncFile(int fd) { return FlushFileBuffers(handleOf(fd)); }

// _close also closes the adopted HANDLE. Its failure sets errno, not a Windows code, so a fixed
// last error is set for SystemError::last().
bool closeFile(int fd) {
  if (_close(fd) == 0) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

int createTemporaryFile(const fs::path& path, fs::path& tmp) {
  tmp = temporarySibling(path);
  // CREATE_NEW fails when the name already exists instead of opening it. The sharing allows
  // readers and deletion but no other writer while the copy is built.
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
    // There are up to 21 attempts, 100 ms apart, about two seconds in all. Since
    // ERROR_ACCESS_DENIED counts as held, a target that truly refuses also waits the full time.
    // The error is restored so that SystemError::last() names the move's failure.
    if (!held || attempt >= 20) {
      SetLastError(err);
      return false;
    }
    Sleep(100);
  }
}

}  // namespace kebank::os
