// Running an external program and waiting for it, as the module runs its
// report viewer.
#pragma once

#include <string_view>

namespace kebank {

struct Environment;
namespace ui { class Ui; }

// RunAndWait: records the scale factor as "iScaleFactor" in section "Kadr" of
// the program's KELTA.INI, starts the command line (its first word names the
// program) in the given working directory and waits until it ends. When the
// program cannot be started, warns with a sentence that names the program
// (where the system looked for it), the system's reason and its code, and
// returns false. The program's own exit code is not read.
// showState (1 = normal window) has no meaning on this system and is
// accepted for the callers' sake. Throws kebank::IoError when KELTA.INI cannot be written.
bool RunAndWait(Environment& env, ui::Ui& ui, std::string_view commandLine, std::string_view directory,
                int showState = 1);

}  // namespace kebank
