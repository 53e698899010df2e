// Reading the installation's settings files (MYORG.INI, KELTA.INI) the way
// Windows reads private-profile files: section and key names without regard
// to ASCII letter case, values trimmed, one pair of surrounding quotes
// removed, the default when the file, section or key is missing. The library
// reads only; it never writes the settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kebank::payroll {

class SettingsFile {
 public:
  // path: module text (Windows-1251), '\' or '/', found without regard to case.
  explicit SettingsFile(const std::string& path);

  std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
  // A value that is not a whole number (after trimming) gives the default.
  int32_t readInteger(std::string_view section, std::string_view key, int32_t def) const;

 private:
  std::optional<std::string> find(std::string_view section, std::string_view key) const;
  std::string bytes_;
};

}  // namespace kebank::payroll
