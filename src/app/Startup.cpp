#include "app/Startup.h"

#include <filesystem>
#include <system_error>

#include "common/Padding.h"
#include "common/ReportYear.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"

namespace kebank::app {

Environment StartUp(std::string_view programDirectory) {
  Environment env;
  // The module's own formats come first, whatever the user's locale says:
  // "." between the parts of a number and of a date, four-digit years.
  env.shortDateFormat = "dd.mm.yyyy";
  env.scaleFactor = 100;

  // Absolute, so that the table set may make it the current directory and
  // every path built from it still holds.
  std::error_code ec;
  std::filesystem::path absolute =
      std::filesystem::absolute(programDirectory.empty() ? std::filesystem::path(".") : os::pathFromUtf8(programDirectory), ec);
  if (ec) absolute = os::pathFromUtf8(programDirectory);
  // Every path of the run is built from this text, and it goes into the
  // report, the journal and the payroll library as Windows-1251: a name
  // that code page cannot hold would become '?' there, a directory that
  // does not exist.
  const std::string utf8 = os::utf8Path(absolute.lexically_normal());
  if (text::firstOutsideCp1251(utf8) != std::string::npos)
    throw KeBankError(text::w("Путь к каталогу программы ") + text::utf8ToCp1251(utf8) +
                      text::w(" содержит знаки, которых нет в кодировке Windows-1251: модуль не может передать его "
                              "в отчёт, журнал и библиотеку расчёта зарплаты. Переименуйте каталог (латинские "
                              "или русские буквы) или укажите другой; ничего не создано."));
  std::string dir = text::utf8ToCp1251(utf8);
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  env.sDirExe = dir;

  env.iniMyOrg = IniFile(env.sDirExe + "MYORG.INI");
  env.iniKelta = IniFile(env.sDirExe + "KELTA.INI");
  env.sDirFirm = env.iniMyOrg.readString("Firma", "sDirFirm", "").substr(0, kShortTextMax);
  env.iniFirm = IniFile(env.sDirExe + env.sDirFirm + "KELTA.INI");
  env.sOtchGod = ReportYearOf(env.iniKelta);
  return env;
}

namespace {

// True when a stored relative directory ("FIRMA\\", "a/b/") could lead out
// of the directory it is joined to: a root, a drive or a ".." component.
bool leavesItsDirectory(std::string_view dir) {
  if (dir.empty()) return false;
  if (dir.front() == '\\' || dir.front() == '/') return true;
  if (dir.size() >= 2 && dir[1] == ':') return true;  // C:... names a drive
  size_t start = 0;
  while (start <= dir.size()) {
    size_t end = dir.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = dir.size();
    // Windows drops trailing blanks and dots from a name: ".. " and "..."
    // are refused with "..".
    const std::string_view part = text::trimRight(dir.substr(start, end - start));
    if (part.size() >= 2 && part.find_first_not_of('.') == std::string_view::npos) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string FirmDirectoryProblem(const Environment& env) {
  if (!leavesItsDirectory(env.sDirFirm)) return {};
  return text::w("Каталог фирмы \"") + env.sDirFirm + text::w("\" (ключ sDirFirm в файле ") + env.iniMyOrg.path() +
         text::w(") должен быть подкаталогом каталога программы: путь от корня, диск и \"..\" не допускаются. "
                 "Работа прекращена, ничего не создано.");
}

std::string ExecutableDirectory() {
  const auto exe = os::executablePath();
  std::error_code ec;
  if (exe.empty()) return os::utf8Path(std::filesystem::current_path(ec));
  return os::utf8Path(exe.parent_path());
}

}  // namespace kebank::app
