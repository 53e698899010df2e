// What the user is shown of the check before sending and of the file made:
// batch mode's finding lines and its choice, the problem list saved beside
// the bank file, and the summary of the file.
#pragma once

#include <iosfwd>
#include <string>

#include "check/Finding.h"

namespace kebank {
struct ModuleContext;
}
namespace kebank::bankfile {
struct BankFileResult;
}

namespace kebank::app {

// Batch mode: every finding one line on out (UTF-8), then the choice that
// the options make: Stop under --check or --strict, ExcludeProblems under
// --exclude-problems, else Continue.
check::ProblemChoice BatchProblemChoice(const ModuleContext& ctx, const check::CheckReport& report, std::ostream& out);

// The problem list's path beside the bank file: the same name with ".txt".
std::string ProblemListPath(const std::string& bankFilePath);

// After a bank file is made: saves the check's findings beside it (cp1251,
// CR LF, written whole under a temporary name and renamed), or removes a
// list left there by an earlier run when this one is clean. A list that
// cannot be saved is told, not turned into a failure of the file. Returns
// the list's path, or empty when there is none.
std::string SaveProblemList(ModuleContext& ctx, int job, const bankfile::BankFileResult& file,
                            const check::CheckReport& report);

// The problem window's heading: the document, its month and year.
std::string CheckHeading(const ModuleContext& ctx, int job);

// "Файл для банка сформирован: PATH; записей: N; сумма: X[; удержано: Y]"
// (Windows-1251), amounts as the register prints them ("19 982 852,30");
// the register names the total withheld too.
std::string FileMadeSummary(int job, const bankfile::BankFileResult& file, const std::string& problemList);

}  // namespace kebank::app
