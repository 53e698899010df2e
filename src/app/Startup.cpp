#include "app/Startup.h"

#include <filesystem>
#include <system_error>

#include "common/Clipdelp.h"
#include "platform/text/CodePage.h"

namespace kebank::app {

std::string ReportYearText(int64_t otchGod) { return std::to_string(otchGod + 1998).substr(0, 4); }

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
      std::filesystem::absolute(programDirectory.empty() ? std::filesystem::path(".") : std::filesystem::path(programDirectory), ec);
  if (ec) absolute = std::filesystem::path(programDirectory);
  std::string dir = text::utf8ToCp1251(absolute.lexically_normal().string());
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  env.sDirExe = dir;

  env.iniMyOrg = IniFile(env.sDirExe + "MYORG.INI");
  env.iniKelta = IniFile(env.sDirExe + "KELTA.INI");
  env.sDirFirm = env.iniMyOrg.readString("Firma", "sDirFirm", "").substr(0, kShortTextMax);
  env.iniFirm = IniFile(env.sDirExe + env.sDirFirm + "KELTA.INI");
  env.sOtchGod = ReportYearText(env.iniKelta.readInteger("Main", "OtchGod", 10));
  return env;
}

std::string ExecutableDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec).string();
  return exe.parent_path().string();
}

}  // namespace kebank::app
