// The part of the safe file handling that is the same on every system; the
// system calls are in SafeFile_posix.cpp and SafeFile_windows.cpp.
#include "platform/os/SafeFile.h"

#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFileParts.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"

namespace kebank::os {
namespace fs = std::filesystem;

namespace {

// IoError receives both the full message and its parts, the action text and the shown path,
// separately.
[[noreturn]] void refuse(const fs::path& path, const char* whatUtf8) {
  const std::string shown = shownNative(path);
  throw IoError(text::w(whatUtf8) + " " + shown, text::w(whatUtf8), shown, {});
}

}  // namespace

namespace safefile {

void refuseLink(const fs::path& path) {
  throw IoError(text::w("Файл ") + shownNative(path) +
                text::w(" является символической ссылкой; программа не открывает файлы через ссылки"));
}

void refuseOther(const fs::path& path) { throw IoError(notRegularFileMessage(shownNative(path))); }

void failOn(const fs::path& path, const char* whatUtf8, const SystemError& why) {
  throw fileError(whatUtf8, shownNative(path), why);
}

// Writes from offset 0 and then truncates to the new length, so a shorter content leaves no old
// tail: 60 bytes over 100 leaves a 60-byte file. The file is then synced, and each step throws on
// failure.
void overwriteInPlace(const fs::path& target, std::string_view bytes) {
  const int fd = openRegularFile(target, FileAccess::Update);
  FdCloser closer{fd};
  if (!writeAt(fd, bytes.data(), bytes.size(), 0)) failOn(target, "Ошибка записи файла", SystemError::last());
  if (!truncateFile(fd, bytes.size())) failOn(target, "Ошибка записи файла", SystemError::last());
  if (!syncFile(fd)) failOn(target, "Ошибка записи на диск файла", SystemError::last());
}

}  // namespace safefile

using namespace safefile;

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
    // refuseLink always throws, so control never falls into the next case.
    case PathKind::Link: refuseLink(path);
    case PathKind::Other: refuseOther(path);
  }
}

// A missing file may be created. An existing file must be regular and begin with exactly the bytes
// of magic; a file shorter than magic is refused.
void requireReplaceableOutput(const fs::path& path, std::string_view magic) {
  if (pathKind(path) == PathKind::Missing) return;
  const int fd = openRegularFile(path, FileAccess::Read);
  FdCloser closer{fd};
  std::string head(magic.size(), '\0');
  size_t got = 0;
  while (got < head.size()) {
    // readSome may return fewer bytes than asked, so the read repeats until the header is full or
    // input ends.
    const long n = readSome(fd, head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != head.size() || head != magic)
    refuse(path, "Программа не перезаписывает файл, который не является её прежним отчётом:");
}

std::string readRegularFile(const fs::path& path, bool& exists) {
  // exists is cleared first so that it is correct on the missing path, and set only once the open
  // has succeeded.
  exists = false;
  if (pathKind(path) == PathKind::Missing) return {};
  const int fd = openRegularFile(path, FileAccess::Read);
  FdCloser closer{fd};
  exists = true;
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const long n = readSome(fd, buf, sizeof buf);
    // failOn throws, so a read error never returns partial content.
    if (n < 0) failOn(path, "Ошибка чтения файла", SystemError::last());
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

fs::path followLinks(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  // canonical fails for a missing path, which is then returned unchanged.
  return ec ? path : real;
}

// Repeats positioned reads at increasing offsets, stopping at end of file or on an error. got
// receives the partial count, and the result is true only for a full read: 16 bytes asked of a
// 10-byte file from offset 0 gives got 10 and false.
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

}  // namespace kebank::os
