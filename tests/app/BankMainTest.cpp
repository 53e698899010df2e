/*
 * Tests the program's start-up: command-line parsing, the record number, the mode-word dispatch,
 * and BankMain itself. BankMain is driven through a Harness whose services replace the screen with
 * a batch UI writing to a string stream. The module run is replaced by a recorder of job, record
 * number and report year. The last tests start the built kebank binary on a temporary home
 * directory and read its exit status, its captured output and the files it leaves.
 */
#include "app/BankMain.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "../common/TempDir.h"
#include "platform/os/Errors.h"
#include "platform/os/RunLock.h"
#include "platform/text/CodePage.h"
#include "platform/ui/BatchUi.h"
#include "platform/xbase/XbaseError.h"

using namespace kebank;
using namespace kebank::app;
using test::TempDir;

// Options may come before, between or after the positional words. Positional words keep their
// order without the options and their values. --pdf=value and --pdf value are both accepted.
TEST(CommandLine, OptionsAnywhereAndPositionalArguments) {
  const CommandLine c = ParseCommandLine({"REESTR_BANK", "--batch", "12", "--home", "/opt/kelta", "--no-file",
                                          "--pdf=/tmp/r.pdf"});
  EXPECT_TRUE(c.batch);
  EXPECT_TRUE(c.noFile);
  EXPECT_FALSE(c.help);
  EXPECT_EQ(c.home, "/opt/kelta");
  EXPECT_EQ(c.pdf, "/tmp/r.pdf");
  EXPECT_EQ(c.positional, (std::vector<std::string>{"REESTR_BANK", "12"}));
  EXPECT_TRUE(c.error.empty());
  // An option that needs a value and has none, or an unknown option, sets error rather than
  // throwing.
  EXPECT_FALSE(ParseCommandLine({"--home"}).error.empty());
  EXPECT_FALSE(ParseCommandLine({"--frobnicate"}).error.empty());
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  const CommandLine allow = ParseCommandLine({"--allow-repeat", "REESTR_BANK", "--allow-zero", "--allow-no-account"});
  EXPECT_TRUE(allow.allowRepeat);
  EXPECT_TRUE(allow.allowZero);
  EXPECT_TRUE(allow.allowNoAccount);
  EXPECT_TRUE(allow.error.empty());
  EXPECT_FALSE(c.allowRepeat || c.allowZero || c.allowNoAccount);
}

TEST(CommandLine, RecordNumber) {
  struct Case { std::vector<std::string> args; int32_t expected; };
  // A missing, non-decimal, hex, "$"-prefixed or int32-overflowing argument falls back to 1. "0"
  // and "-3" are kept as given, so callers must accept 0 and negatives.
  const Case cases[] = {
      {{"OPEN_BANK"}, 1}, {{"OPEN_BANK", "0"}, 0},  {{"OPEN_BANK", "42"}, 42},  {{"OPEN_BANK", "abc"}, 1},
      {{"OPEN_BANK", ""}, 1}, {{"OPEN_BANK", "12x"}, 1}, {{"OPEN_BANK", "0x10"}, 1}, {{"OPEN_BANK", "$10"}, 1},
      {{"OPEN_BANK", "99999999999"}, 1}, {{"OPEN_BANK", "-3"}, -3},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRecordNumber(c.args), c.expected) << c.args.back();
}

TEST(CommandLine, ModeWordsExactlyAndWithCase) {
  struct Case { std::vector<std::string> args; Action action; int job; };
  // Mode words must match exactly, with case and without a trailing blank. No word, or an empty
  // one, gives Revo. Any other word gives Nothing with job 0.
  const Case cases[] = {
      {{"REESTR_BANK"}, Action::Run, 0}, {{"OPEN_BANK", "5"}, Action::Run, 1}, {{"REMAKE_BANK"}, Action::Run, 2},
      {{}, Action::Revo, 0},             {{""}, Action::Revo, 0},
      {{"reestr_bank"}, Action::Nothing, 0}, {{"Open_Bank"}, Action::Nothing, 0},
      {{"REESTR_BANK "}, Action::Nothing, 0}, {{"OTHER"}, Action::Nothing, 0},
  };
  for (const auto& c : cases) {
    const Dispatch d = DispatchModeWord(c.args);
    EXPECT_EQ(d.action, c.action) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(d.job, c.job);
  }
}

namespace {

// Each Harness has its own temporary program directory, so lock files, INI files and runs never
// mix between tests.
struct Harness {
  TempDir dir;
  std::ostringstream out, err;
  std::vector<std::string> runs;
  // Default job result; tests swap it to return another exit code or to throw.
  std::function<int()> job = [] { return 0; };
  ProgramServices services;

  Harness() {
    services.executableDirectory = dir.path().string();
    services.makeUi = [this](const CommandLine& cmd) -> std::unique_ptr<ui::Ui> {
      // Batch messages go to err, which the tests inspect as the program's error output.
      return std::make_unique<ui::BatchUi>(err, cmd.noFile);
    };
    services.runModule = [this](const CommandLine&, Environment& env, ui::Ui&, int jobNo, int32_t recNo) {
      // Recorded as "job record year", e.g. "1 1 2012".
      runs.push_back(std::to_string(jobNo) + " " + std::to_string(recNo) + " " + env.sOtchGod);
      return job();
    };
  }
  int run(const std::vector<std::string>& args) { return BankMain(args, out, err, services); }
};

}  // namespace

TEST(BankMain, NoModeWordShowsRevoAndEndsWithZero) {
  Harness h;
  EXPECT_EQ(h.run({"--batch"}), 0);
  EXPECT_EQ(h.err.str(), "Банк: REVO\n");
  EXPECT_TRUE(h.runs.empty());
}

TEST(BankMain, OtherWordsEndSilentlyOnScreenAndAreAUsageErrorInBatch) {
  Harness h;
  // Without --batch an unknown word ends with 0 and prints nothing. With --batch the same word is
  // a usage error quoting the word, and the module never runs.
  EXPECT_EQ(h.run({"OTHER", "3"}), 0);
  EXPECT_EQ(h.run({"reestr_bank"}), 0);
  EXPECT_EQ(h.err.str(), "");
  for (const char* word : {"reestr_bank", "Open_Bank", "REESTR_BANK ", "OTHER"}) {
    Harness b;
    EXPECT_EQ(b.run({"--batch", word, "3"}), kExitUsage) << word;
    EXPECT_NE(b.err.str().find(std::string("unknown mode word \"") + word + "\""), std::string::npos) << b.err.str();
    EXPECT_TRUE(b.runs.empty());
  }
  EXPECT_TRUE(h.runs.empty());
}

TEST(BankMain, RelativePdfIsTakenFromTheCurrentDirectory) {
  Harness h;
  std::string pdf;
  h.services.runModule = [&](const CommandLine& cmd, Environment&, ui::Ui&, int, int32_t) {
    pdf = cmd.pdf;
    return 0;
  };
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(h.run({"--batch", "--pdf", "out/r.pdf", "REESTR_BANK"}), 0);
  // A relative --pdf is made absolute against the current directory before the run sees it. An
  // absolute one passes unchanged, and no --pdf stays empty.
  EXPECT_EQ(pdf, cwd + "/out/r.pdf");
  EXPECT_EQ(h.run({"--batch", "--pdf=/tmp/abs.pdf", "REESTR_BANK"}), 0);
  EXPECT_EQ(pdf, "/tmp/abs.pdf");
  EXPECT_EQ(h.run({"--batch", "REESTR_BANK"}), 0);
  EXPECT_EQ(pdf, "");  // the default beside the program stays the run's choice
}

TEST(BankMain, FirmDirectoryOutsideTheProgramDirectoryStopsBeforeAnythingIsCreated) {
  struct Case { const char* sDirFirm; bool refused; };
  // Relative firm directories below the program directory pass. Parent steps, absolute paths, UNC
  // and drive paths, and the "..." and ".. " spellings are refused. Each refusal is exit
  // kExitError, names sDirFirm and the MYORG.INI path, and happens before the module runs.
  const Case cases[] = {
      {"FIRMA\\", false}, {"", false}, {"a/b/", false}, {".\\FIRMA\\", false},
      {"..\\", true}, {"FIRMA\\..\\..\\", true}, {"/etc/", true}, {"\\\\server\\share\\", true},
      {"C:\\KELTA\\", true}, {"...\\", true}, {"FIRMA/.. /", true},
  };
  for (const auto& c : cases) {
    Harness h;
    test::writeFile(h.dir / "MYORG.INI", std::string("[Firma]\r\nsDirFirm=") + c.sDirFirm + "\r\n");
    const int code = h.run({"--batch", "REESTR_BANK"});
    if (!c.refused) {
      EXPECT_EQ(code, 0) << c.sDirFirm;
      continue;
    }
    EXPECT_EQ(code, kExitError) << c.sDirFirm;
    EXPECT_TRUE(h.runs.empty()) << c.sDirFirm;
    EXPECT_NE(h.err.str().find("sDirFirm"), std::string::npos) << h.err.str();
    EXPECT_NE(h.err.str().find((h.dir / "MYORG.INI").string()), std::string::npos) << h.err.str();
    EXPECT_NE(h.err.str().find("ничего не создано"), std::string::npos) << h.err.str();
  }
}

TEST(BankMain, RunsTheJobWithRecordNumberAfterStartUp) {
  Harness h;
  // The OtchGod value 14 is expected to reach the run as year 2012. A home directory without
  // KELTA.INI gives 2008. The record number is 1 when omitted, and 0 and 17 are kept.
  test::writeFile(h.dir / "KELTA.INI", "[Main]\r\nOtchGod=14\r\n");
  EXPECT_EQ(h.run({"OPEN_BANK", "--batch"}), 0);
  EXPECT_EQ(h.run({"REESTR_BANK", "0"}), 0);
  TempDir home;
  EXPECT_EQ(h.run({"--home", home.path().string(), "REMAKE_BANK", "17"}), 0);  // no KELTA.INI there
  EXPECT_EQ(h.runs, (std::vector<std::string>{"1 1 2012", "0 0 2012", "2 17 2008"}));
}

TEST(BankMain, BatchExitCodeFollowsTheJobOnScreenItIsZero) {
  Harness h;
  h.job = [] { return 3; };  // the run did not do what was asked
  // Only batch passes the job's code on; the same job on screen ends with 0.
  EXPECT_EQ(h.run({"--batch", "REESTR_BANK"}), 3);
  EXPECT_EQ(h.run({"REESTR_BANK"}), 0);
}

TEST(BankMain, SecondRunOnTheDirectoryIsBusyAndTouchesNothing) {
  Harness h;
  std::string holder;
  {
    // The test holds the run lock in its own process, so BankMain sees the directory as busy in
    // both batch and screen mode.
    auto other = os::RunLock::tryAcquire(h.dir / kRunLockFile, holder);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(h.run({"--batch", "REESTR_BANK"}), kExitBusy);
    EXPECT_EQ(h.run({"OPEN_BANK"}), kExitBusy);
    EXPECT_TRUE(h.runs.empty());
    // The message begins with the warning, the login name and "@", and names the holding process
    // by its pid.
    EXPECT_EQ(h.err.str().rfind("Предупреждение: Модуль уже работает в этом каталоге: " + os::LoginName() + "@", 0), 0u)
        << h.err.str();
    EXPECT_NE(h.err.str().find("процесс " + std::to_string(::getpid()) + ", с "), std::string::npos);
  }
  // The lock was released at the end of the block above, so this run proceeds.
  EXPECT_EQ(h.run({"--batch", "REESTR_BANK"}), 0);  // the holder has ended
  EXPECT_EQ(h.runs.size(), 1u);
}

TEST(BankMain, ModuleErrorsAreShownAndEndWithNonZero) {
  struct Case { std::function<int()> thrower; std::string line; };
  const Case cases[] = {
      {[]() -> int { throw KeBankError(text::w("Нет файла SPIS.DBF")); }, "Ошибка: Нет файла SPIS.DBF\n"},
      {[]() -> int { throw IoError(text::w("Ошибка записи файла x")); }, "Ошибка: Ошибка записи файла x\n"},
      {[]() -> int { throw xbase::XbaseError("Unable to open table.\rFile: SPIS.DBF"); },
       "Ошибка: Unable to open table. File: SPIS.DBF\n"},
      // An error of the library is told in the module's words, its own
      // English after them.
      {[]() -> int { throw std::runtime_error("bad thing"); },
       "Ошибка: Операция прервана из-за внутренней ошибки модуля: bad thing\n"},
      // A damaged index met by the conditions dialog's lists reaches the run
      // as the engine's own error, thrown again after the dialog.
      {[]() -> int { throw xbase::DamagedIndexError("SPIS.NTX", "C:/KELTA/SPIS.DBF", "loop"); },
       "Ошибка: Индекс SPIS.NTX повреждён или не соответствует таблице SPIS.DBF. "
       "Переиндексируйте базы в программе расчёта зарплаты.\n"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.job = c.thrower;
    // Every error kind ends with kExitError and a single "Ошибка: " line. The line ends with "\n",
    // as the expected texts show.
    EXPECT_EQ(h.run({"--batch", "REESTR_BANK"}), kExitError);
    EXPECT_EQ(h.err.str(), c.line);
  }
}

// A report path the module cannot write under the name it prints is a
// command line to correct (exit 2), told before anything starts; a program
// directory the module's text cannot carry is an error of the run (exit 1).
TEST(BankMain, PathsTheModuleCannotCarryAreRefusedBeforeTheRun) {
  Harness h;
  std::filesystem::create_directory(h.dir / "reports");
  const std::string dir = h.dir.path().string();
  const struct {
    std::string pdf;
    bool refused;
  } cases[] = {
      {dir + "/отчёт.pdf", false},       {dir + "/r.pdf", false},
      {dir + "/\xE6\x9D\xB1.pdf", true}, {dir + "/reports/", true},
      {dir + "/reports", true},          {dir + "/reports/.", true},
      {dir + "/x\xF0\x9F\x98\x80/r.pdf", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pdf);
    // PdfPathProblem alone must agree with the whole run: refused paths end with kExitUsage and no
    // module run. The Cyrillic name passes; the names with the escaped bytes, and paths naming a
    // directory, are refused.
    EXPECT_EQ(PdfPathProblem(c.pdf).empty(), !c.refused);
    Harness run;
    const int code = run.run({"--batch", "--pdf", c.pdf, "REESTR_BANK"});
    EXPECT_EQ(code, c.refused ? kExitUsage : kExitOk);
    EXPECT_EQ(run.runs.size(), c.refused ? 0u : 1u);
    if (c.refused) {
      EXPECT_EQ(run.err.str().rfind("kebank: Путь отчёта --pdf ", 0), 0u) << run.err.str();
    }
  }

  const std::filesystem::path foreign = h.dir / "\xE6\x9D\xB1";
  std::filesystem::create_directory(foreign);
  // A program directory with such a name fails as a run error before the run lock file is created
  // there.
  EXPECT_EQ(h.run({"--batch", "--home", foreign.string(), "REESTR_BANK"}), kExitError);
  EXPECT_TRUE(h.runs.empty());
  EXPECT_NE(h.err.str().find("Путь к каталогу программы"), std::string::npos) << h.err.str();
  EXPECT_FALSE(std::filesystem::exists(foreign / kRunLockFile));
}

TEST(BankMain, HelpAndBadOptions) {
  Harness h;
  EXPECT_EQ(h.run({"--help"}), 0);
  EXPECT_NE(h.out.str().find("REESTR_BANK"), std::string::npos);
  // --pdf as the last argument has no value, which is a usage error naming the option.
  EXPECT_EQ(h.run({"--batch", "--pdf"}), kExitUsage);
  EXPECT_NE(h.err.str().find("--pdf"), std::string::npos);
  EXPECT_TRUE(h.runs.empty());
}

TEST(KebankBinary, BatchWithoutModeWordPrintsRevo) {
  TempDir home;
  // KEBANK_BIN_DIR comes from the build; stderr is redirected to a file in the home directory for
  // reading back.
  const std::string cmd = std::string(KEBANK_BIN_DIR) + "/kebank --batch --home " + home.path().string() +
                          " 2>" + (home / "err.txt").string();
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(test::readFile(home / "err.txt").find("Банк: REVO\n"), std::string::npos);
  // A REVO run must not create the settings file.
  EXPECT_FALSE(std::filesystem::exists(home / "KELTA.INI"));
}

TEST(KebankBinary, SecondProcessOnTheDirectoryEndsWithBusy) {
  TempDir home;
  std::string holder;
  // The lock stays held by this test process while the child runs, so the child must exit with
  // kExitBusy.
  auto lock = os::RunLock::tryAcquire(home / kRunLockFile, holder);
  ASSERT_NE(lock, nullptr);
  const std::string cmd = std::string(KEBANK_BIN_DIR) + "/kebank --batch --home " + home.path().string() +
                          " REESTR_BANK 2>" + (home / "err.txt").string();
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitBusy);
  EXPECT_NE(test::readFile(home / "err.txt").find("Модуль уже работает в этом каталоге: "), std::string::npos);
  // None of the run's work files or its bank directory may appear, proving the busy exit comes
  // before any work.
  for (const char* work : {"man.txt", "pdv.txt", "zure.dbf", "ved.frp", "KELTA.INI", "bank"})
    EXPECT_FALSE(std::filesystem::exists(home / work)) << work;
}

// A whole batch run on a small demo installation: the run names the payroll
// library it loaded, loads no skin (a damaged skin file is not even read and
// no skin setting is written), and makes its bank file.
TEST(KebankBinary, BatchRunNamesItsLibraryAndLoadsNoSkin) {
  TempDir home;
  const std::string bin = std::string(KEBANK_BIN_DIR);
  // kebank-demo builds a small installation with five employees; its non-zero status stops the
  // test.
  ASSERT_EQ(std::system((bin + "/kebank-demo " + home.path().string() + " --employees 5 >/dev/null").c_str()), 0);
  // A garbage skin file that must never be read: its name may not appear in the error output.
  test::writeFile(home / "Skins" / "Gamma2.asz", "not a skin");
  const std::string kelta = test::readFile(home / "KELTA.INI");
  const std::string cmd = bin + "/kebank --batch --home " + home.path().string() + " REESTR_BANK >" +
                          (home / "out.txt").string() + " 2>" + (home / "err.txt").string();
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  const std::string err = test::readFile(home / "err.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_NE(err.find("Библиотека расчёта зарплаты: " + home.path().string() + "/libKe_dll.so\n"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("Gamma2.asz"), std::string::npos) << err;
  // KELTA.INI must be byte for byte as the demo wrote it, so the run wrote no setting.
  EXPECT_EQ(test::readFile(home / "KELTA.INI"), kelta);
  EXPECT_TRUE(std::filesystem::exists(home / "bank" / "journal.tsv"));
}

// A register in which every selected employee is paid 0 (the payment month has
// no sums) is asked about once, before anything is printed. Batch says No
// unless --allow-zero, and the run stops for the user's decision with no
// report and no bank file; with --allow-zero the register is printed and the
// bank file is refused for want of amounts, without a second question.
TEST(KebankBinary, RegisterOfZerosIsAskedBeforeItIsPrinted) {
  const std::string bin = std::string(KEBANK_BIN_DIR);
  const std::string warning = "Предупреждение: У всех выбранных сотрудников (4) сумма к выплате равна 0. Продолжить?\n";
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "--allow-zero" : "no option");
    TempDir home;
    ASSERT_EQ(std::system((bin + "/kebank-demo " + home.path().string() +
                           " --employees 4 --year 2024 --month 3 >/dev/null")
                              .c_str()),
              0);
    const auto ini = home / "FIRMA" / "KELTA.INI";
    std::string settings = test::readFile(ini);
    const auto at = settings.find("iRaschMes2024=3");
    ASSERT_NE(at, std::string::npos);
    // 15 is the length of "iRaschMes2024=3". Moving the payment month from 3 to 12 leaves every
    // employee with 0 to pay.
    settings.replace(at, 15, "iRaschMes2024=12");
    test::writeFile(ini, settings);

    const std::string cmd = bin + "/kebank --batch --home " + home.path().string() +
                            (allow ? " --allow-zero" : "") + " REESTR_BANK >" + (home / "out.txt").string() + " 2>" +
                            (home / "err.txt").string();
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = test::readFile(home / "err.txt");
    const auto asked = err.find(warning);
    ASSERT_NE(asked, std::string::npos) << err;
    // A second occurrence after the first would mean the question was asked twice.
    EXPECT_EQ(err.find(warning, asked + 1), std::string::npos) << "asked twice:\n" << err;
    // With --allow-zero the first "Подготовка отчёта" must come after the question. Without it the
    // text must not appear at all.
    EXPECT_EQ(err.find("Подготовка отчёта"), allow ? err.find("Подготовка отчёта", asked) : std::string::npos) << err;
    EXPECT_EQ(std::filesystem::exists(home / "ved.pdf"), allow) << err;
    // In neither case may a .DBF bank file be left in the bank directory.
    for (const auto& e : std::filesystem::directory_iterator(home / "bank"))
      EXPECT_NE(e.path().extension(), ".DBF") << e.path();
    if (allow) {
      EXPECT_EQ(WEXITSTATUS(status), kExitError) << err;
      EXPECT_NE(err.find("Ни у одного из выбранных сотрудников нет суммы к выплате."), std::string::npos) << err;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), kExitDecision) << err;
      // Standard output holds the check's findings alone: one employee
      // after another with nothing to pay, and no path of a report or file.
      std::istringstream out(test::readFile(home / "out.txt"));
      int lines = 0;
      // Every line of standard output must start with "NO_PAY" and a tab, and there must be at
      // least one.
      for (std::string line; std::getline(out, line); ++lines) EXPECT_EQ(line.rfind("NO_PAY\t", 0), 0u) << line;
      EXPECT_GT(lines, 0);
    }
  }
}
