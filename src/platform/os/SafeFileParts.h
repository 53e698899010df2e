// What the POSIX and the Windows halves of the safe file handling share:
// the module's refusals and failures naming the file, and the in-place
// rewrite. Used by SafeFile*.cpp only.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/os/SystemError.h"

namespace kebank::os::safefile {

// A symbolic link where a file was expected: kebank::IoError naming it.
[[noreturn]] void refuseLink(const std::filesystem::path& path);
// A FIFO, device or directory where a file was expected.
[[noreturn]] void refuseOther(const std::filesystem::path& path);
// A failed system call on the file: the module's text with the system's reason.
[[noreturn]] void failOn(const std::filesystem::path& path, const char* whatUtf8, const SystemError& why);

// Writes the content over the file in place: owner, permissions and every
// other name of the file stay.
void overwriteInPlace(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kebank::os::safefile
