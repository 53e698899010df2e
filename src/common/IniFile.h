// A settings file with Windows private-profile rules: section and key names
// compare without case, values are trimmed, one pair of surrounding quotes is
// removed on read, a missing file reads as all defaults. Files and texts are
// Windows-1251. Creating the object does not touch the disk. Every write
// re-reads the file and replaces it atomically (temporary file in the same
// directory, then rename), keeping every other line byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kebank {

class IniFile {
 public:
  explicit IniFile(std::string path = {});
  const std::string& path() const { return path_; }

  std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
  int32_t readInteger(std::string_view section, std::string_view key, int32_t def) const;
  bool readBool(std::string_view section, std::string_view key, bool def) const;  // nonzero integer = true

  // Throw kebank::IoError (common/Errors.h) when the file cannot be written.
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, int32_t value);
  void writeBool(std::string_view section, std::string_view key, bool value);  // stored as 1 or 0

 private:
  std::string path_;
};

}  // namespace kebank
