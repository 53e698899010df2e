// kebank-journal: the journal of the bank files made in an installation and
// a check that every archived copy still holds the bytes it was made with.
//
//   kebank-journal [--home DIR] [list|verify]
//
// DIR is the program directory (default: the current directory). list (the
// default) prints bank/journal.tsv as it stands; verify prints one line per
// journal entry, "OK", "CHANGED" or "MISSING" with the archive copy's path,
// and ends with 1 when any copy is changed or missing.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kebank::tools {

// Returns the exit code: 0 done (every copy intact), 1 a copy changed or
// missing or the journal unreadable, 2 usage.
int JournalTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kebank::tools
