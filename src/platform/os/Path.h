// Paths as the payroll product stores them (Windows style, "FIRMA\work\",
// any letter case) mapped onto this file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/SystemError.h"

namespace kebank::os {

// Turns '\' into '/' and finds every existing component of the path without
// regard to letter case (ASCII and Windows-1251 Cyrillic letters), so that
// "FIRMA\WORK\SPIS.DBF" opens firma/work/spis.dbf. Components that do not
// exist are kept as written. The text is Windows-1251 and is converted to
// the file system's UTF-8.
std::filesystem::path resolvePath(std::string_view windowsPath);

// A path given on the command line (UTF-8) made absolute against the
// current directory of the moment, as users expect of a command line; an
// empty text stays empty.
std::string absoluteFromCurrent(const std::string& path);

// The native path back as module text (Windows-1251).
std::string toModuleText(const std::filesystem::path& p);

// A file named in a message to the user, as the operating system names it:
// the native path with the system's separators, as module text.
std::string shownNative(const std::filesystem::path& p);
// The same for a path as the module builds it (Windows style, any letter
// case): the file it resolves to (resolvePath).
std::string shownPath(std::string_view modulePath);

// Creates the directory with any of its parents that are missing. Throws
// kebank::IoError ("Не удалось создать каталог <dir>: <reason>") when it
// cannot be made, or something else stands in its place.
void createDirectories(const std::filesystem::path& dir);
// The same for the last level alone: a missing parent is an error.
void createDirectory(const std::filesystem::path& dir);
// Makes dir the current directory; the system's reason when it cannot.
std::optional<SystemError> changeDirectory(const std::filesystem::path& dir);

// UTF-8 text <-> native path. On Windows a narrow std::filesystem::path
// text is taken in the ANSI code page, which cannot hold every name; these
// always mean UTF-8 (the identity on POSIX).
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8Path(const std::filesystem::path& p);

// The module's directory separator, ending sDirExe and the like.
constexpr char kSeparator = '/';

}  // namespace kebank::os
