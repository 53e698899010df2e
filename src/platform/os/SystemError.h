// The operating system's reason for a failed call, as the module shows it.
// The system's own text (strerror in the locale's encoding on POSIX,
// FormatMessageW on Windows) is converted once here to UTF-8 and then to the
// module's Windows-1251 text; every message that quotes a system reason takes
// it from here.
#pragma once

#include <string>
#include <system_error>

#include "platform/os/Errors.h"

namespace kebank::os {

class SystemError {
 public:
  // The error of the system call that has just failed on this thread (errno
  // on POSIX, GetLastError() on Windows). Take it before anything else runs.
  static SystemError last();
  // "No space left on device" in the system's words.
  static SystemError diskFull();

  // A code of the system's own kind (errno value, Windows error code).
  explicit SystemError(int code);
  // A std::error_code from the standard library (std::filesystem and the like).
  explicit SystemError(const std::error_code& ec);

  int code() const { return code_; }
  // The system's text, UTF-8, without a trailing line end or full stop.
  const std::string& utf8() const { return utf8_; }
  // The same text as module text (Windows-1251).
  std::string text() const;

 private:
  SystemError(int code, bool generic);
  int code_ = 0;
  std::string utf8_;
};

// The module's message for a failed operation on a file: what (a UTF-8
// literal), the file's name (module text) and the system's reason in
// parentheses.
std::string fileErrorMessage(const char* whatUtf8, const std::string& fileName, const SystemError& why);
// The same message as an IoError that carries what, the file and the reason
// apart.
IoError fileError(const char* whatUtf8, const std::string& fileName, const SystemError& why);
// The module's other wording of such a failure, the reason after a colon:
// "Ошибка чтения файла <name>: <reason>".
IoError fileFailure(const char* whatUtf8, const std::string& fileName, const SystemError& why);

}  // namespace kebank::os
