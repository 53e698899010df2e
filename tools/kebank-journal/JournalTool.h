// kebank-journal: the journal of the bank files made in an installation and
// a check that every archived copy still holds the bytes it was made with.
//
//   kebank-journal [--home DIR] [list|verify]
//
// DIR is the program directory (default: the current directory). list (the
// default) prints bank/journal.tsv as it stands; verify prints one line per
// journal entry, "OK", "CHANGED", "MISSING", "PENDING" (a run interrupted
// before it finished) or "ROLLED BACK" (a file that was never published) with
// the archive copy's path; "NO LINE" for an archived file the journal does
// not list, "DIFFERS" for a line that disagrees with the description beside
// its copy and "UNREADABLE" for a journal line (or header) it cannot read. It
// ends with 1 when it found any of these but "OK" and "ROLLED BACK". verify
// repairs nothing: the module's next run rebuilds the journal.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kebank::tools {

// Returns the exit code: 0 done (every copy intact and listed, every line
// read), 1 anything else or the journal unreadable, 2 usage.
int JournalTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kebank::tools
