#include "platform/os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/Errors.h"
#include "platform/os/Path.h"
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

void syncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // best effort: the rename itself already happened
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void setBeforeRenameHook(BeforeRenameHook h) { hook() = std::move(h); }

fs::path temporarySibling(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  fs::path tmp = path;
  tmp += ".~" + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
  return tmp;
}

void replaceFileAtomically(const fs::path& path, std::string_view bytes) {
  mode_t mode = 0644;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  const fs::path tmp = temporarySibling(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fail(path, "Не удалось создать временный файл рядом с файлом", errno);
  try {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(path, "Ошибка записи файла", errno);
      }
      done += static_cast<size_t>(n);
    }
    ::fchmod(fd, mode);  // a failure leaves the file private, which is harmless
    if (::fsync(fd) != 0) fail(path, "Ошибка записи на диск файла", errno);
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) fail(path, "Ошибка закрытия файла", errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove(tmp, ec);
    throw;
  }
  try {
    if (hook()) hook()(tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) fail(path, "Не удалось заменить файл", errno);
  } catch (...) {
    std::error_code ec;
    fs::remove(tmp, ec);
    throw;
  }
  syncDirectory(path.parent_path());
}

}  // namespace kebank::os
