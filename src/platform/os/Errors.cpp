#include "platform/os/Errors.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "platform/os/Path.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"

namespace kebank {

KeBankError::KeBankError(const std::string& message)
    : std::runtime_error(message), parts_(std::make_shared<const Parts>(Parts{message, {}, {}})) {}

KeBankError::KeBankError(const std::string& message, std::string failed, std::string file, std::string reason)
    : std::runtime_error(message),
      parts_(std::make_shared<const Parts>(Parts{std::move(failed), std::move(file), std::move(reason)})) {}

namespace os {
namespace {

// The general sentence for a failure the module has no words of its own for;
// the library's detail (UTF-8 or ASCII) follows it.
std::string unexpected(const char* detail) {
  std::string s = text::w("Операция прервана из-за внутренней ошибки модуля");
  if (detail != nullptr && *detail != '\0') s += ": " + text::utf8ToCp1251(detail);
  return s;
}

// Codes of the system's own kinds have the system's text; others only the
// library's English.
bool systemCode(const std::error_code& ec) {
  return ec.category() == std::generic_category() || ec.category() == std::system_category();
}

}  // namespace

std::string errorText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const KeBankError*>(&e)) return own->what();
  if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e); fe && systemCode(fe->code())) {
    if (fe->path1().empty()) return text::w("Ошибка файловой системы: ") + SystemError(fe->code()).text();
    return fileErrorMessage("Не удалось выполнить действие с файлом", shownNative(fe->path1()),
                            SystemError(fe->code()));
  }
  if (const auto* se = dynamic_cast<const std::system_error*>(&e); se && systemCode(se->code()))
    return text::w("Ошибка операционной системы: ") + SystemError(se->code()).text();
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
    return text::w("Недостаточно памяти для завершения операции");
  return unexpected(e.what());
}

std::string errorText(const std::exception_ptr& error) {
  if (!error) return unexpected(nullptr);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return unexpected(nullptr);
  }
}

}  // namespace os
}  // namespace kebank
