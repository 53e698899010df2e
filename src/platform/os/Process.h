// Starting another program and waiting for it to end, as the module starts
// the external report viewer.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kebank::os {

// Splits a Windows-style command line into the program and its arguments:
// blanks separate, double quotes group ("C:\Program Files\x.exe" a b), a
// backslash before a quote escapes it, other backslashes stay as they are.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// Starts the program named by the first word of the command line (a Windows-
// style path, found without regard to letter case) with the given working
// directory, standard input and output on the null device, and waits until it
// ends. Returns 0 when the program was started (its own exit code is not
// read), else the system's error code (2 when the program is missing, on
// both systems).
// Texts are Windows-1251.
int startAndWait(std::string_view commandLine, std::string_view workingDirectory);

// Sets a variable of this process's environment (seen by libraries it loads
// and programs it starts). Both texts UTF-8.
void setEnvironmentVariable(const std::string& name, const std::string& value);
// A variable of this process's environment (UTF-8); empty when unset.
std::string environmentVariable(const std::string& name);

// Without a desktop login (cron, a terminal over ssh) XDG_RUNTIME_DIR is
// unset and the libraries that want it warn on every start: it is then set
// to a private directory of this user, created when missing (POSIX; nothing
// to do on Windows).
void ensureRuntimeDirectory();

// The path of the running program's file; empty when unknown.
std::filesystem::path executablePath();

// This process's number.
unsigned long currentProcessId();
// False only when no process of that number runs now.
bool processMayBeAlive(unsigned long pid);

// The calendar fields of a moment in the local time zone.
std::tm localTime(std::time_t t);

}  // namespace kebank::os
