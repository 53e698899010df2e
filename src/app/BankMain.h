// The program entry of the bank module: options, the mode word, the record
// number, and the dispatch to the module run. Kept apart from main() so that
// tests drive it as a function.
//
//   kebank [--batch] [--no-file] [--allow-repeat] [--allow-zero]
//          [--allow-no-account] [--check] [--strict] [--exclude-problems]
//          [--home DIR] [--pdf PATH] [--help] MODE [RECNO]
//
// MODE is REESTR_BANK (job 0), OPEN_BANK (job 1) or REMAKE_BANK (job 2),
// exactly and with case. Started without a mode word the module shows
// "REVO" titled "Банк". Any other word ends it without a message on screen,
// as the parent program expects; in batch mode it is a usage error (exit 2)
// with a message on standard error. A relative --pdf is taken from the
// current directory at start; one that cannot be used (PdfPathProblem) is a
// usage error (exit 2).
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "common/Environment.h"

namespace kebank::ui { class Ui; }

namespace kebank::app {

struct CommandLine {
  bool batch = false;    // --batch: no window opens
  bool noFile = false;   // --no-file: answer No to the bank-file question
  bool help = false;     // --help
  bool allowRepeat = false;  // --allow-repeat: batch answers Yes to paying employees again
  bool allowZero = false;    // --allow-zero: batch answers Yes to a register of zero amounts
  bool allowNoAccount = false;  // --allow-no-account: batch answers Yes to an account rule with no bank chosen
  bool checkOnly = false;    // --check: the check before sending alone (batch)
  bool strict = false;       // --strict: findings of the check stop the run (batch)
  bool excludeProblems = false;  // --exclude-problems: leave out employees with account or card errors (batch)
  std::string home;      // --home DIR: the program directory (UTF-8)
  std::string pdf;       // --pdf PATH: where batch mode writes the report
  std::vector<std::string> positional;  // mode word, record number
  std::string error;     // an option that is not understood
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The record number argument: a decimal integer with an optional sign;
// missing or unreadable gives 1.
int32_t ParseRecordNumber(const std::vector<std::string>& positional);

enum class Action { Nothing, Revo, Run };
struct Dispatch {
  Action action = Action::Nothing;
  int job = 0;
};
// The --pdf value (UTF-8) checked before the run: a path with characters
// Windows-1251 lacks cannot be carried in the module's text, and one that
// ends in a separator or names a directory is no file name. Returns the
// message for the user (Windows-1251), or empty when the path can be used.
std::string PdfPathProblem(const std::string& pdf);

// The mode word, compared in the order REESTR_BANK, empty, OPEN_BANK,
// REMAKE_BANK.
Dispatch DispatchModeWord(const std::vector<std::string>& positional);

// What the entry needs from the outside, so that tests can stand in.
struct ProgramServices {
  // The directory of the executable (UTF-8), for sDirExe and the library.
  std::string executableDirectory;
  // Makes the user interface for the command line (batch or on screen).
  std::function<std::unique_ptr<ui::Ui>(const CommandLine&)> makeUi;
  // Runs the module for the job; returns the batch exit status (0 when the
  // run did what was asked); throws the module's errors.
  std::function<int(const CommandLine&, Environment&, ui::Ui&, int job, int32_t recNo)> runModule;
};

// The whole program: returns the process exit code. Errors that end the run
// are shown through the user interface ("Ошибка: ..." on standard error in
// batch mode) and give a non-zero code.
int BankMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const ProgramServices& services);

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDecision = 3;  // stopped for the user's decision (batch answered No, or Ctrl+C while the report is prepared)
constexpr int kExitBusy = 4;      // another run holds the program directory

// The environment variable that names the program directory to the payroll
// library (the stand-in library reads it; see payroll/README.md).
constexpr const char* kPayrollHomeVariable = "KEBANK_HOME";

// The lock file in the program directory that keeps runs apart.
constexpr const char* kRunLockFile = "kebank.lock";

}  // namespace kebank::app
