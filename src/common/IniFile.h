// A settings file with Windows private-profile rules: section and key names
// compare without case, values are trimmed, one pair of surrounding quotes is
// removed on read, a missing file reads as all defaults. Files and texts are
// Windows-1251. Creating the object does not touch the disk. Every write
// re-reads the file and stores it whole (os::storeFile: atomically by a
// rename where that keeps the file what it is, else in place), keeping
// every other line byte for byte.
//
// Line ends are kept as the file has them (CR LF, LF, or CR CR LF, which a
// text-mode copy leaves); lines that a write adds take the file's own.
// Files are read through symbolic links and updated where they live
// (os::storeFile). A file saved as UTF-8 (with a BOM, or without one when
// its bytes are valid UTF-8 with non-ASCII characters) is read as the same
// Windows-1251 text and written back in UTF-8; one that holds characters
// Windows-1251 lacks, or one saved as UTF-16, is refused with a message,
// never misread. A read-only file is never replaced: a write throws
// SettingsReadOnlyError.
//
// Integers are read as the payroll product's own settings class reads them:
// the whole (trimmed, unquoted) value must be a decimal number with an
// optional sign, or hexadecimal written "$1F" or "0x1F"; anything else, an
// empty value and a number outside 32 bits give the default. Booleans are
// integers: nonzero is true; they are written as 1 and 0.
//
// Reads are served from a copy of the parsed file that is refreshed whenever
// the file on disk changes (size, time or identity), so reading the same keys
// for every employee of a large firm stays cheap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/Errors.h"

namespace kebank {

// A write to a settings file that the user made read-only.
struct SettingsReadOnlyError : IoError {
  using IoError::IoError;
};

enum class SettingsEncoding { Cp1251, Utf8, Utf8Bom };

// A settings file's bytes as module text and the encoding to write back in.
struct SettingsText {
  std::string text;  // Windows-1251
  SettingsEncoding encoding = SettingsEncoding::Cp1251;
};
// Throws kebank::IoError naming fileName for UTF-8 that Windows-1251 cannot hold.
SettingsText decodeSettingsText(std::string_view bytes, const std::string& fileName);
std::string encodeSettingsText(const SettingsText& t);

class IniFile {
 public:
  explicit IniFile(std::string path = {});
  const std::string& path() const { return path_; }

  std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
  int32_t readInteger(std::string_view section, std::string_view key, int32_t def) const;
  bool readBool(std::string_view section, std::string_view key, bool def) const;  // nonzero integer = true

  // Throw kebank::IoError (platform/os/Errors.h) when the file cannot be written.
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, int32_t value);
  void writeBool(std::string_view section, std::string_view key, bool value);  // stored as 1 or 0

  // True when the file holds the key in the section (an empty value counts).
  bool valueExists(std::string_view section, std::string_view key) const;

  // Held writes: from holdWrites() on, writes change what this object reads
  // but not the file, until releaseWrites() writes them to the file in their
  // order, or dropWrites() forgets them. A run's conditions are held this way
  // until the run is known to go on, so a run stopped at the check before
  // sending leaves the settings file as it found it. Copies of this object
  // share the held writes.
  void holdWrites();
  void releaseWrites();
  void dropWrites();
  bool holdingWrites() const;
  // Throws what a write would throw now (a read-only file, one that cannot
  // be read or decoded), without writing: held writes can be found unable
  // to reach the file before the run depends on them.
  void requireWritable() const;

  struct Cache;

 private:
  // The file's text as a write starts from it; throws when it cannot be written.
  SettingsText readForWrite(const std::filesystem::path& target) const;

  std::string path_;
  std::shared_ptr<Cache> cache_;
};

// The integer rule above, on its own: nullopt-like result through ok.
bool parseIniInteger(std::string_view text, int32_t& value);

// The edit that a write makes, on the file's bytes: returns the new content
// with section/key set to value and every other byte kept.
std::string setIniValue(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace kebank
