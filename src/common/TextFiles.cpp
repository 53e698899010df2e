/*
 * Streams the source in 64 KiB chunks through a small line-end state machine, converts the code
 * page of each complete line, and writes it with CR LF to an atomic writer that is committed only
 * after the whole input has been read.
 */
#include "common/TextFiles.h"

#include <string>

#include "platform/os/Errors.h"
#include "common/TextUtils.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"

namespace kebank {
namespace {

[[noreturn]] void ioFail(const char* whatUtf8, std::string_view fileName, const os::SystemError& why) {
  throw os::fileError(whatUtf8, os::shownPath(fileName), why);
}

constexpr char kCtrlZ = 26;

}  // namespace

void ConvertTextFile(std::string_view source, std::string_view target, bool dosToWindows) {
  const int in = os::openRegularFile(os::resolvePath(source), os::FileAccess::Read);
  os::FdCloser closer{in};

  os::AtomicWriter out(os::resolvePath(target));
  std::string line;
  bool lineOpen = false;  // something read since the last line end
  // emit converts only the line's own bytes, so CR and LF never pass through the code-page tables.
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
    const long got = os::readSome(in, buf, sizeof buf);
    if (got < 0) ioFail("Ошибка чтения файла", source, os::SystemError::last());
    if (got == 0) break;
    const auto n = static_cast<size_t>(got);
    for (size_t i = 0; i < n; ++i) {
      const char c = buf[i];
      // afterCr is kept across chunk boundaries, so a CR at the end of one read and an LF at the
      // start of the next still form one line end.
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

}  // namespace kebank
