#include "common/TextFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Errors.h"
#include "common/TextUtils.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

namespace kebank {
namespace {

[[noreturn]] void ioFail(const char* whatUtf8, std::string_view fileName, int err) {
  throw IoError(text::w(whatUtf8) + " " + std::string(fileName) + " (" + std::strerror(err) + ")");
}

constexpr char kCtrlZ = 26;

}  // namespace

void ConvertTextFile(std::string_view source, std::string_view target, bool dosToWindows) {
  const auto sourcePath = os::resolvePath(source);
  std::FILE* in = std::fopen(sourcePath.c_str(), "rb");
  if (!in) ioFail("Не удалось открыть файл", source, errno);
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{in};

  os::AtomicWriter out(os::resolvePath(target));
  std::string line;
  bool lineOpen = false;  // something read since the last line end
  const auto emit = [&] {
    out.write(dosToWindows ? OemToAnsiStr(line) : AnsiToOemLong(line));
    out.write("\r\n");
    line.clear();
    lineOpen = false;
  };
  char buf[1 << 16];
  bool afterCr = false;
  bool ended = false;
  while (!ended) {
    const size_t n = std::fread(buf, 1, sizeof buf, in);
    if (n == 0) {
      if (std::ferror(in)) ioFail("Ошибка чтения файла", source, errno);
      break;
    }
    for (size_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (afterCr) {
        afterCr = false;
        if (c == '\n') continue;
      }
      if (c == kCtrlZ) {
        ended = true;
        break;
      }
      if (c == '\r') {
        emit();
        afterCr = true;
      } else {
        line += c;
        lineOpen = true;
      }
    }
  }
  if (lineOpen) emit();
  out.commit();
}

bool WriteStrToFile(std::string_view textIn, std::string_view fileName, bool append, bool keepWindows) {
  const std::string output = textIn.empty() ? std::string() : keepWindows ? std::string(textIn) : AnsiToOemStr(textIn);
  const auto path = os::resolvePath(fileName);
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) ::chmod(path.c_str(), st.st_mode | S_IWUSR);

  if (!append) {
    os::replaceFileAtomically(path, output);
    return true;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) ioFail("Не удалось открыть файл", fileName, errno);
  size_t done = 0;
  while (done < output.size()) {
    const ssize_t n = ::write(fd, output.data() + done, output.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ioFail("Ошибка записи файла", fileName, err);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ioFail("Ошибка записи файла", fileName, errno);
  return true;
}

}  // namespace kebank
