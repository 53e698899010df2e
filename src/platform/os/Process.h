// Starting another program and waiting for it to end, as the module starts
// the external report viewer.
#pragma once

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
// read), else the system's error code (2 when the program is missing).
// Texts are Windows-1251.
int startAndWait(std::string_view commandLine, std::string_view workingDirectory);

// Sets a variable of this process's environment (seen by libraries it loads
// and programs it starts). Both texts UTF-8.
void setEnvironmentVariable(const std::string& name, const std::string& value);

}  // namespace kebank::os
