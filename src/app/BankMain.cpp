/*
 * Turns the process arguments into one of three outcomes: the usage text, a usage error, or a
 * module run. BankMain works in a fixed order: help and option errors, then the --pdf path, then
 * the mode word. Only after these does it make the user interface, start the environment, take the
 * per-directory run lock and pass the job and record number to services.runModule. Errors thrown
 * from start-up onward are shown through the user interface, with exit code 2 for a UsageError and
 * 1 otherwise.
 */
#include "app/BankMain.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "app/Startup.h"
#include "platform/os/Errors.h"
#include "common/IniFile.h"
#include "platform/os/Path.h"
#include "platform/os/RunLock.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"

namespace kebank::app {
namespace {

constexpr const char* kUsage =
    "Usage: kebank [--batch] [--no-file] [--allow-repeat] [--allow-zero] [--allow-no-account]\n"
    "              [--check] [--strict] [--exclude-problems] [--home DIR] [--pdf PATH]\n"
    "              MODE [RECNO]\n"
    "  MODE     REESTR_BANK (salary transfer register), OPEN_BANK (card account\n"
    "           opening) or REMAKE_BANK (card reissue)\n"
    "  RECNO    record number of the current employee in SPIS.DBF (default 1)\n"
    "  --batch    no windows: messages go to standard error, questions are\n"
    "             answered Yes, the report is written as PDF\n"
    "  --no-file  in batch mode, answer No to preparing the bank file\n"
    "  --allow-repeat  in batch mode, make the register file even when some of\n"
    "             its employees are already in a file of the same month and half\n"
    "             (otherwise the run stops with exit code 3)\n"
    "  --allow-zero  in batch mode, go on with a register whose every amount is 0\n"
    "             (otherwise the run stops with exit code 3)\n"
    "  --allow-no-account  in batch mode, go on when the card account is to be\n"
    "             taken at a chosen bank (by BIC) and no bank is chosen, so that\n"
    "             no employee's account is found (otherwise the run stops with\n"
    "             exit code 3)\n"
    "  --check    in batch mode, only check the employees and values of the run\n"
    "             before sending: every finding is one line on standard output\n"
    "             (CODE, record, personnel number, name, text, tab-separated);\n"
    "             no report, no file, no settings written. Exit code 0 when\n"
    "             clean, 3 when there are findings, 1 on error\n"
    "  --strict   in batch mode, findings of the check stop the run with exit\n"
    "             code 3 before anything is written\n"
    "  --exclude-problems  in batch mode, leave the employees with account or\n"
    "             card errors out of the register and the file\n"
    "  --home DIR the program directory (default: the executable's directory)\n"
    "  --pdf PATH where batch mode writes the report\n"
    "Exit codes: 0 done, 1 error, 2 usage, 3 stopped for the user's decision\n"
    "(or findings of --check and --strict), 4 another run is working in the\n"
    "program directory.\n";

}  // namespace

// The encoding check comes first, because the path must be carried in Windows-1251 text. The
// directory check then works on the absolute path, so a relative one is judged from the current
// directory. For "out/" the message suggests "out/ved.pdf"; for an existing directory "out" it
// adds the separator and gives the same suggestion.
std::string PdfPathProblem(const std::string& pdf) {
  if (pdf.empty()) return {};
  const std::string shown = text::utf8ToCp1251(pdf);
  if (text::firstOutsideCp1251(pdf) != std::string::npos)
    return text::w("Путь отчёта --pdf ") + shown +
           text::w(" содержит знаки, которых нет в кодировке Windows-1251: отчёт нельзя записать под этим именем. "
                   "Укажите другой путь.");
  const std::filesystem::path abs = os::pathFromUtf8(os::absoluteFromCurrent(pdf));
  const std::string last = os::utf8Path(abs.filename());
  // The error_code form keeps is_directory from throwing; a path it cannot examine counts as not a
  // directory.
  std::error_code ec;
  if (pdf.back() == '/' || pdf.back() == '\\' || last.empty() || last == "." || last == ".." ||
      std::filesystem::is_directory(abs, ec))
    return text::w("Путь отчёта --pdf ") + shown +
           text::w(" называет каталог, а не файл: укажите имя файла отчёта, например ") + shown +
           (pdf.back() == '/' || pdf.back() == '\\' ? "" : "/") + "ved.pdf.";
  return {};
}

// Options may come anywhere among the positional words. A value is taken as "--home DIR" or
// "--home=DIR", and a repeated option keeps its last value. Parsing goes on after an error, so
// cmd.error holds the last problem found; "-" and "--" are not options and land in positional.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cmd;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&](const char* name, std::string& into) {
      const std::string prefix = std::string(name) + "=";
      if (a == name) {
        // The value is the next argument whatever it looks like, so "--home --batch" sets home to
        // "--batch"; ++i keeps the loop from reading it again.
        if (i + 1 < args.size()) into = args[++i];
        else cmd.error = std::string("option ") + name + " needs a value";
        return true;
      }
      if (a.rfind(prefix, 0) == 0) {
        into = a.substr(prefix.size());
        return true;
      }
      return false;
    };
    if (a == "--batch") cmd.batch = true;
    else if (a == "--no-file") cmd.noFile = true;
    else if (a == "--allow-repeat") cmd.allowRepeat = true;
    else if (a == "--allow-zero") cmd.allowZero = true;
    else if (a == "--allow-no-account") cmd.allowNoAccount = true;
    else if (a == "--check") cmd.checkOnly = true;
    else if (a == "--strict") cmd.strict = true;
    else if (a == "--exclude-problems") cmd.excludeProblems = true;
    else if (a == "--help" || a == "-h") cmd.help = true;
    else if (value("--home", cmd.home) || value("--pdf", cmd.pdf)) continue;
    else if (a.size() > 2 && a.rfind("--", 0) == 0) cmd.error = "unknown option " + a;
    else cmd.positional.push_back(a);
  }
  return cmd;
}

// Only positional[1] is read, and any further words are ignored. "12" gives 12, while "x12" or
// "$10" give 1. Zero or a negative number passes through and is judged where the record is looked
// up.
int32_t ParseRecordNumber(const std::vector<std::string>& positional) {
  if (positional.size() < 2) return 1;
  int32_t value = 1;
  const std::string& s = positional[1];
  // Decimal only, whole text: the same rule as the settings' integers less
  // their hexadecimal forms.
  if (s.find_first_of("$xX") != std::string::npos || !parseIniInteger(s, value)) return 1;
  return value;
}

// The comparison is exact and case-sensitive. No positional words at all, or an empty first word,
// both mean Revo.
Dispatch DispatchModeWord(const std::vector<std::string>& positional) {
  const std::string word = positional.empty() ? std::string() : positional[0];
  if (word == "REESTR_BANK") return {Action::Run, 0};
  if (word.empty()) return {Action::Revo, 0};
  if (word == "OPEN_BANK") return {Action::Run, 1};
  if (word == "REMAKE_BANK") return {Action::Run, 2};
  return {Action::Nothing, 0};
}

int BankMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const ProgramServices& services) {
  const CommandLine cmd = ParseCommandLine(args);
  if (cmd.help) {
    out << kUsage;
    return kExitOk;
  }
  if (!cmd.error.empty()) {
    err << "kebank: " << cmd.error << "\n" << kUsage;
    return kExitUsage;
  }
  // A report path that cannot be used is a command line to correct, told
  // before anything starts.
  if (const std::string pdfProblem = PdfPathProblem(cmd.pdf); !pdfProblem.empty()) {
    err << "kebank: " << text::cp1251ToUtf8(pdfProblem) << "\n";
    return kExitUsage;
  }

  const Dispatch d = DispatchModeWord(cmd.positional);
  if (d.action == Action::Nothing) {
    // On screen the parent program's rule holds: an unknown word ends the
    // module quietly. A script gets told, so that a typo is not a silent
    // "done".
    if (!cmd.batch) return kExitOk;
    // Nothing comes back only for a non-empty word, so positional[0] exists here.
    err << "kebank: unknown mode word \"" << cmd.positional[0]
        << "\" (REESTR_BANK, OPEN_BANK or REMAKE_BANK, in capitals)\n"
        << kUsage;
    return kExitUsage;
  }
  // The interface is made only after every usage check, so those messages go straight to err. The
  // Revo case then needs no settings, lock or library.
  std::unique_ptr<ui::Ui> ui = services.makeUi(cmd);
  if (d.action == Action::Revo) {
    ui->message("REVO", text::w("Банк"));
    return kExitOk;
  }

  std::string failure;
  // Stays 1 for any other exception; only a UsageError turns it into 2.
  int failureCode = kExitError;
  try {
    // Start-up reads the settings files, which may be refused (a FIFO in
    // their place, UTF-8 that Windows-1251 cannot hold).
    Environment env = StartUp(cmd.home.empty() ? services.executableDirectory : cmd.home);
    const std::string firmProblem = FirmDirectoryProblem(env);
    if (!firmProblem.empty()) throw KeBankError(firmProblem);

    // One run at a time per program directory, taken before any work file
    // is touched and held until the run has ended.
    std::string holder;
    const auto runLock = os::RunLock::tryAcquire(os::resolvePath(env.sDirExe + kRunLockFile), holder);
    if (!runLock) {
      ui->messageDlg(text::w("Модуль уже работает в этом каталоге: ") + text::utf8ToCp1251(holder),
                     ui::MsgType::Warning, ui::mbOK, 0);
      // The busy code is returned on screen too, unlike the run's own status below.
      return kExitBusy;
    }

    // The report path is the user's, relative to where the command was
    // given; the run later makes the program directory current.
    CommandLine runCmd = cmd;
    runCmd.pdf = os::absoluteFromCurrent(cmd.pdf);
    const int status = services.runModule(runCmd, env, *ui, d.job, ParseRecordNumber(cmd.positional));
    // On screen the module's status is dropped, and the process reports 0 whatever runModule
    // returned.
    return cmd.batch ? status : kExitOk;
  } catch (const UsageError& e) {
    failure = e.what();
    failureCode = kExitUsage;
  } catch (const std::exception& e) {
    failure = os::errorText(e);
  }
  ui->messageDlg(failure, ui::MsgType::Error, ui::mbOK, 0);
  return failureCode;
}

}  // namespace kebank::app
