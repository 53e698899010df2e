// Start-up: where the program lives, which firm's data and which year the
// module works on, the three settings files and the process-wide formats.
// Runs once, before the command line is dispatched; reports nothing.
#pragma once

#include <string>
#include <string_view>

#include "common/Environment.h"

namespace kebank::app {

// Builds the environment for the program directory (as a file system path,
// UTF-8): sDirExe is that directory, made absolute, with a trailing separator; MYORG.INI
// gives sDirFirm (cut to 255 characters, used exactly as stored); the firm's
// KELTA.INI is sDirExe + sDirFirm + "KELTA.INI" by plain concatenation; the
// report year is OtchGod (default 10) + 1998 as text, cut to 4 characters.
// A directory whose path holds characters Windows-1251 lacks cannot be
// carried in the module's text: KeBankError with the message for the user.
Environment StartUp(std::string_view programDirectory);

// The firm's directory and the year's work directory are made from settings
// that any text editor can change. They must stay inside the program
// directory: a relative path without "..". Returns the message for the user
// (naming MYORG.INI) when they do not, else an empty text.
std::string FirmDirectoryProblem(const Environment& env);

// The directory of the running executable (UTF-8 path, no trailing slash).
std::string ExecutableDirectory();

}  // namespace kebank::app
