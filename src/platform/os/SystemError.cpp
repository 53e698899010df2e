#include "platform/os/SystemError.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#endif

namespace kebank::os {
namespace {

// The system's texts end in a full stop and a line break, which the
// module's messages do not want.
void trimEnd(std::string& s) { s.resize(text::trimRight(s, "\r\n .").size()); }

#ifdef _WIN32

std::string nativeText(int code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                 nullptr);
  std::string out;
  if (n > 0 && buffer != nullptr) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

// The Windows error that says what a portable error code says. The standard
// library reports some failures by the C library's codes (std::errc), whose
// texts on Windows are English whatever the system's language; the
// system's own code gives the text in the user's language. 0 when there is
// none to match.
DWORD windowsCodeOf(int code) {
  switch (static_cast<std::errc>(code)) {
    case std::errc::no_such_file_or_directory: return ERROR_FILE_NOT_FOUND;
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted: return ERROR_ACCESS_DENIED;
    case std::errc::file_exists: return ERROR_ALREADY_EXISTS;
    case std::errc::not_a_directory: return ERROR_DIRECTORY;
    case std::errc::directory_not_empty: return ERROR_DIR_NOT_EMPTY;
    case std::errc::no_space_on_device: return ERROR_DISK_FULL;
    case std::errc::read_only_file_system: return ERROR_WRITE_PROTECT;
    case std::errc::filename_too_long: return ERROR_FILENAME_EXCED_RANGE;
    case std::errc::device_or_resource_busy: return ERROR_BUSY;
    case std::errc::too_many_files_open: return ERROR_TOO_MANY_OPEN_FILES;
    case std::errc::cross_device_link: return ERROR_NOT_SAME_DEVICE;
    case std::errc::invalid_argument: return ERROR_INVALID_PARAMETER;
    case std::errc::not_enough_memory: return ERROR_NOT_ENOUGH_MEMORY;
    case std::errc::io_error: return ERROR_GEN_FAILURE;
    default: return 0;
  }
}

// A portable error code in the system's words where Windows has the same
// error, else the C library's text (plain ASCII there).
std::string genericText(int code) {
  if (const DWORD own = windowsCodeOf(code); own != 0) return nativeText(static_cast<int>(own));
  const char* s = std::strerror(code);
  return s != nullptr ? s : "error " + std::to_string(code);
}

#else

// strerror_r's text is in the encoding of the current locale (LC_MESSAGES
// picks the language, LC_CTYPE the encoding): UTF-8 under ru_RU.UTF-8, KOI8-R
// or CP1251 under older Russian locales, ASCII under C.
std::string localeToUtf8(const char* s) {
  const char* codeset = nl_langinfo(CODESET);
  std::string in(s);
  bool ascii = true;
  for (unsigned char c : in)
    if (c >= 0x80) ascii = false;
  if (ascii || codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0) return in;
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out(in.size() * 4 + 4, '\0');
  char* from = in.data();
  size_t left = in.size();
  char* to = out.data();
  size_t room = out.size();
  const size_t rc = iconv(cd, &from, &left, &to, &room);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return in;
  out.resize(out.size() - room);
  return out;
}

// The GNU and the XSI strerror_r differ in their result; both are served.
[[maybe_unused]] const char* pickText(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* pickText(const char* r, const char*) { return r; }

std::string nativeText(int code) {
  char buf[512] = "";
  const char* s = pickText(strerror_r(code, buf, sizeof buf), buf);
  if (s == nullptr || *s == '\0') return "error " + std::to_string(code);
  return localeToUtf8(s);
}

std::string genericText(int code) { return nativeText(code); }

#endif

}  // namespace

SystemError::SystemError(int code, bool generic) : code_(code) {
  utf8_ = generic ? genericText(code) : nativeText(code);
  trimEnd(utf8_);
}

SystemError::SystemError(int code) : SystemError(code, false) {}

SystemError::SystemError(const std::error_code& ec)
    : SystemError(ec.value(), ec.category() == std::generic_category()) {}

SystemError SystemError::last() {
#ifdef _WIN32
  return SystemError(static_cast<int>(GetLastError()));
#else
  return SystemError(errno);
#endif
}

SystemError SystemError::diskFull() {
#ifdef _WIN32
  return SystemError(ERROR_DISK_FULL);
#else
  return SystemError(ENOSPC);
#endif
}

std::string SystemError::text() const { return text::utf8ToCp1251(utf8_); }

std::string fileErrorMessage(const char* whatUtf8, const std::string& fileName, const SystemError& why) {
  return text::w(whatUtf8) + " " + fileName + " (" + why.text() + ")";
}

IoError fileError(const char* whatUtf8, const std::string& fileName, const SystemError& why) {
  return IoError(fileErrorMessage(whatUtf8, fileName, why), text::w(whatUtf8), fileName, why.text());
}

IoError fileFailure(const char* whatUtf8, const std::string& fileName, const SystemError& why) {
  const std::string what = text::w(whatUtf8);
  return IoError(what + " " + fileName + ": " + why.text(), what, fileName, why.text());
}

}  // namespace kebank::os
