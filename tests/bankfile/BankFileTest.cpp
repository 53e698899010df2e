// The bank file preparation end to end: the employee pass, the work files,
// the bank's table under its name, and every way it can fail without leaving
// a file under the final name.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "bankfile/BankFile.h"
#include "bankfile/BankJournal.h"
#include "platform/os/Path.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"
#include "BankInstall.h"

namespace kebank::bankfile {
namespace {

using testing::BankInstall;
using testing::Row;
using text::w;
namespace fs = std::filesystem;

const DayNumber k7Nov2010 = dayNumber(2010, 11, 7);

std::vector<Row> staff() {
  return {
      {{"TAB_N", "000127"}, {"SHOP", "03"}, {"SURNAME", w("ИВАНОВ")}, {"NAME", w("ИВАН")}, {"UNIC", "A1"},
       {"PASP", "6501 123456"}, {"REZIDENT", "T"}, {"MAN", "T"}},
      {{"TAB_N", "2"}, {"SURNAME", w("ПЕТРОВ")}, {"UNIC", "B2"}},
      {{"TAB_N", "3"}, {"SURNAME", w("СИДОРОВ")}, {"UNIC", "C3"}},
      {{"TAB_N", "00004"}, {"SURNAME", w("КУЗНЕЦОВА")}, {"UNIC", "D4"}},
  };
}

std::vector<Row> accounts() {
  return {{{"UNIC", "A1"}, {"BNK_CARD", "4000000000000002"}, {"BNK_SCHET", "40817810000000000001"}}};
}

class BankFile : public ::testing::Test {
 protected:
  BankFile() : b(staff(), accounts(), {}) {
    bankDir = b.in.tmp.path() / "bank";
    fs::create_directories(bankDir);
    b.setting("Bank", "sPathBank", bankDir.string() + "/");
    b.setting("BankZure", "sKodFirm", "0042");
    b.payroll.inHand = {{1, 152305000}, {2, 0}, {3, -100}, {4, 100}};
    options.today = k7Nov2010;
  }
  std::string target(const char* name) const { return (bankDir / name).string(); }
  std::vector<std::string> bankDirFiles() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(bankDir)) r.push_back(e.path().filename().string());
    return r;
  }
  const ui::ScriptedUi::Shown& lastBox() const { return b.ui.shown().back(); }

  BankInstall b;
  fs::path bankDir;
  BankFileOptions options;
};

TEST_F(BankFile, RegisterFileHoldsTheEmployeesWithAnAmount) {
  b.spis().setFilter("");  // as the register run leaves it
  const BankFileResult r = b.makeBankFile(kRegister, options);
  ASSERT_TRUE(r.made) << text::cp1251ToUtf8(r.reason);
  EXPECT_EQ(r.targetPath, target("0042M0711.DBF"));
  EXPECT_TRUE(b.ui.shown().empty());
  EXPECT_EQ(b.payroll.askedFiles, std::vector<std::string>{r.targetPath});
  EXPECT_EQ(b.ctx.env->shortDateFormat, "dd.mm.yyyy");

  auto t = xbase::Cursor::open(r.targetPath);
  ASSERT_EQ(t->fields().size(), 9u);
  EXPECT_EQ(t->fields()[0].name, "SBK_NUM");
  ASSERT_EQ(t->recCount(), 2u);
  t->goTop();
  EXPECT_EQ(t->fieldRaw("SBK_NUM"), "40817810000000000001");
  EXPECT_EQ(t->fieldRaw("SBK_SUM"), "          15230.50");
  EXPECT_EQ(t->fieldRaw("SBK_FIO"), text::cp1251ToCp866(w("ИВАНОВ ИВАН ")) + std::string(28, ' '));
  EXPECT_EQ(t->fieldRaw("TABNOM"), std::string(12, ' ') + "127");
  EXPECT_EQ(t->fieldRaw("COMPANY"), std::string(13, ' ') + "42");
  t->skip(1);
  EXPECT_EQ(t->fieldRaw("SBK_NUM"), text::cp1251ToCp866(w("Не указан № для БИК ")));
  EXPECT_EQ(t->fieldRaw("SBK_SUM"), "              0.01");

  // The plan asked the library for every employee, in this order; with no
  // month stored, for the month the conditions dialog proposes (January when
  // the payroll keeps no month of calculation either). The file pass asks
  // nothing: it writes the plan's lines under a progress of its own.
  EXPECT_EQ(std::vector<std::string>(b.payroll.calls.begin(), b.payroll.calls.begin() + 3),
            (std::vector<std::string>{"SpisGoTo 1", "MakeList 1 1 0 0", "SumInHand ''"}));
  ASSERT_EQ(b.ui.progress().size(), 2u);
  EXPECT_EQ(b.ui.progress()[1].title, w("Подготовка файла для банка"));
  EXPECT_EQ(b.ui.progress()[1].updates.back(), 4);
  EXPECT_TRUE(b.ui.progress()[1].ended);
}

TEST_F(BankFile, PassReadsTheKindsAndPeriodOfTheRun) {
  b.setting("Main", "iLastMes", "3");
  b.setting("Vedom", "b1Half", "1");
  b.setting("Vedom", "iFilVidNY", "1");
  b.setting("Vedom", "sVidNY", w("ОКЛ"));
  b.makeBankFile(kReissue, options);
  EXPECT_EQ(std::vector<std::string>(b.payroll.calls.begin(), b.payroll.calls.begin() + 3),
            (std::vector<std::string>{"SpisGoTo 1", "MakeList 3 3 1 0", w("SumInHand 'ОКЛ'")}));
  b.setting("Vedom", "iFilVidNY", "2");
  b.payroll.calls.clear();
  b.makeBankFile(kReissue, options);
  EXPECT_EQ(b.payroll.calls[2], "SumInHand ''");
}

TEST_F(BankFile, ReissueAndOpeningListsOfOneDayShareTheName) {
  BankFileResult r = b.makeBankFile(kReissue, options);
  ASSERT_TRUE(r.made);
  EXPECT_EQ(r.targetPath, target("0042C0711.DBF"));
  EXPECT_EQ(xbase::Cursor::open(r.targetPath)->recCount(), 4u);  // every employee, whatever the amount
  EXPECT_EQ(xbase::Cursor::open(r.targetPath)->fields().size(), 4u);
  r = b.makeBankFile(kOpening, options);
  ASSERT_TRUE(r.made);
  EXPECT_EQ(r.targetPath, target("0042C0711.DBF"));
  auto t = xbase::Cursor::open(r.targetPath);
  EXPECT_EQ(t->fields().size(), 17u);
  t->goTo(4);
  EXPECT_EQ(t->fieldRaw("TABNOM"), std::string(14, ' ') + "4");
}

TEST_F(BankFile, FileHoldsThePlansSelection) {
  b.spis().setFilter("UNIC = \"D4\" .OR. UNIC = \"A1\"");
  const BankFileResult r = b.makeBankFile(kReissue, options);
  ASSERT_TRUE(r.made) << text::cp1251ToUtf8(r.reason);
  auto t = xbase::Cursor::open(r.targetPath);
  ASSERT_EQ(t->recCount(), 2u);
  t->goTop();
  EXPECT_EQ(t->fieldRaw("PAN"), "4000000000000002    ");
}

TEST_F(BankFile, DefaultsNameTheFileInTheProgramDirectory) {
  b.ctx.env->iniFirm = IniFile(b.ctx.env->sDirExe + "EMPTY.INI");
  b.payroll.inHand = {{1, 10000}};
  const BankFileResult r = b.makeBankFile(kRegister, options);
  ASSERT_TRUE(r.made) << text::cp1251ToUtf8(r.reason);
  // One file, whichever separator joins the name (Windows paths hold '\\').
  EXPECT_EQ(std::filesystem::path(r.targetPath).lexically_normal(),
            std::filesystem::path(b.in.exe.string() + "/1234M0711.DBF").lexically_normal());
  EXPECT_TRUE(fs::exists(r.targetPath));
}

TEST(BankFileName, JobLetterDayMonthAndSeparators) {
  EXPECT_EQ(BankFileName("0042", 0, dayNumber(2010, 11, 7)), "0042M0711.DBF");
  EXPECT_EQ(BankFileName("1234", 1, dayNumber(2024, 3, 5)), "1234C0503.DBF");
  EXPECT_EQ(BankFileName("../12\\3", 0, dayNumber(2024, 3, 5)), ".._12_3M0503.DBF");
  EXPECT_EQ(BankFilePath("D:\\BANK\\", "1234M0503.DBF"), "D:\\BANK\\1234M0503.DBF");
  EXPECT_EQ(BankFilePath("D:\\BANK", "1234M0503.DBF"), "D:\\BANK\\1234M0503.DBF");
  EXPECT_EQ(BankFilePath("/srv/bank/", "1234M0503.DBF"), "/srv/bank/1234M0503.DBF");
  EXPECT_EQ(BankFilePath("/srv/bank", "1234M0503.DBF"), "/srv/bank/1234M0503.DBF");
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST_F(BankFile, ReadOnlyLeftoversOfAnEarlierRunAreReplaced) {
  const std::string exe = b.ctx.env->sDirExe;
  for (const std::string& p : {target("0042M0711.DBF"), exe + "man.txt", exe + "pdv.txt", exe + "tmp.txt"}) {
    testing::writeFile(p, "old junk\r\n");
    ::chmod(p.c_str(), 0444);
  }
  const BankFileResult r = b.makeBankFile(kRegister, options);
  ASSERT_TRUE(r.made) << text::cp1251ToUtf8(r.reason);
  EXPECT_EQ(xbase::Cursor::open(r.targetPath)->recCount(), 2u);
  EXPECT_EQ(testing::readFile(exe + "man.txt").find("junk"), std::string::npos);
  EXPECT_FALSE(fs::exists(exe + "tmp.txt"));
}
#endif

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST_F(BankFile, LinkOrFifoPlantedAsAWorkFileIsRefusedAndItsTargetUntouched) {
  // The work files are removed before a run; a link in their place must not
  // be followed (its target made writable, or written) nor quietly replaced.
  const std::string exe = b.ctx.env->sDirExe;
  const fs::path victim = b.in.tmp.path() / "victim.txt";
  for (const char* name : {"man.txt", "pdv.txt", "tmp.txt", "zure.dbf", "0042M0711.DBF"}) {
    SCOPED_TRACE(name);
    for (const bool fifo : {false, true}) {
      const fs::path p = std::string(name) == "0042M0711.DBF" ? fs::path(target(name)) : fs::path(exe + name);
      testing::writeFile(victim, "victim");
      ::chmod(victim.c_str(), 0444);
      if (fifo) {
        ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
      } else {
        fs::create_symlink(victim, p);
      }
      b.ui.clear();
      const BankFileResult r = b.makeBankFile(kRegister, options);
      EXPECT_FALSE(r.made);
      EXPECT_NE(r.reason.find(name), std::string::npos) << text::cp1251ToUtf8(r.reason);
      EXPECT_EQ(fs::symlink_status(p).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
      EXPECT_EQ(testing::readFile(victim), "victim");
      EXPECT_EQ(fs::status(victim).permissions() & fs::perms::owner_write, fs::perms::none);
      fs::remove(p);
      ::chmod(victim.c_str(), 0644);
    }
  }
  EXPECT_TRUE(b.payroll.askedFiles.empty());
}
#endif

// A payroll library that deletes the file it is handed: the file is not
// told as made, and the user is told why.
TEST_F(BankFile, LibraryThatDeletesTheFileItIsHandedLeavesItNotMade) {
  b.spis().setFilter("");
  b.payroll.onAskFile = [](const std::string& path) { fs::remove(path); };
  const BankFileResult r = b.makeBankFile(kRegister, options);
  EXPECT_FALSE(r.made);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(b.payroll.askedFiles, std::vector<std::string>{r.targetPath});
  EXPECT_NE(r.reason.find(w("удалён библиотекой расчёта зарплаты")), std::string::npos) << text::cp1251ToUtf8(r.reason);
  ASSERT_FALSE(b.ui.shown().empty());
  EXPECT_NE(lastBox().text.find(w("НЕ создан файл ") + r.targetPath), std::string::npos);
}

TEST_F(BankFile, NoAmountToPayMakesNoFileAndSaysSo) {
  testing::writeFile(target("0042M0711.DBF"), "stale");
  b.payroll.inHand.clear();
  // The user has let the register of zeros go on before it was printed: the
  // file step does not ask again, it tells why there is no file.
  b.ui.answer(ui::Question::ZeroAmounts, ui::idNo);
  const BankFileResult r = b.makeBankFile(kRegister, options);
  EXPECT_FALSE(r.stopped);
  EXPECT_FALSE(r.made);
  EXPECT_EQ(r.reason, w("Ни у одного из выбранных сотрудников нет суммы к выплате."));
  EXPECT_EQ(testing::readFile(r.targetPath), "stale");  // the earlier file is kept
  EXPECT_FALSE(fs::exists(b.ctx.env->sDirExe + "man.txt"));
  ASSERT_EQ(b.ui.shown().size(), 1u);
  // A failure is shown as one: error icon, caption "Ошибка", one OK button.
  EXPECT_EQ(lastBox().type, ui::MsgType::Error);
  EXPECT_EQ(lastBox().caption, w("Ошибка"));
  EXPECT_EQ(lastBox().buttons, unsigned(ui::mbOK));
  EXPECT_NE(lastBox().text.find(w("НЕ создан файл ") + r.targetPath), std::string::npos);
  EXPECT_TRUE(b.payroll.askedFiles.empty());
}

TEST(BankFileSelection, EmptySelectionMakesNoFileAndSaysSo) {
  BankInstall b(staff(), {}, {}, {true, true, true, true}, false);
  BankFileOptions o;
  o.today = k7Nov2010;
  const BankFileResult r = b.makeBankFile(kOpening, o);
  EXPECT_FALSE(r.made);
  EXPECT_EQ(r.reason, w("Не выбран ни один сотрудник."));
  EXPECT_FALSE(fs::exists(r.targetPath));
}

// Failure injection: whatever fails, nothing new is left under the final
// name (an earlier file of that name stays as it was), no temporary file
// stays behind, and the user is told the file was not made.
class BankFileFailure : public BankFile {};

TEST_F(BankFileFailure, EveryFailedStepLeavesNoFileUnderTheFinalName) {
  struct Case {
    const char* step;
    const char* writerMessage;  // shown before "НЕ создан файл", or empty
    bool zureLeft;
  } cases[] = {
      {"create", "Ошибка создания файла", false},
      {"fields", "Сбой при создании файла dbf", false},
      {"load", "", false},
      {"copy", "", true},
      // The archive and the journal cannot take the file: it is not made, for
      // the repeat check would never see it.
      {"sidecar", "", true},
      {"archive", "", true},
      {"journal", "", true},
  };
  const std::string zure = b.ctx.env->sDirExe + "zure.dbf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    b.ui.clear();
    testing::writeFile(target("0042M0711.DBF"), "stale");
    testing::writeFile(zure, "stale");
    BankFileOptions o = options;
    o.failAt = [&](std::string_view step) { return step == c.step; };
    const BankFileResult r = b.makeBankFile(kRegister, o);
    EXPECT_FALSE(r.made);
    EXPECT_EQ(testing::readFile(r.targetPath), "stale");
    EXPECT_EQ(bankDirFiles(), std::vector<std::string>{"0042M0711.DBF"});
    EXPECT_EQ(fs::exists(zure), c.zureLeft);
    ASSERT_FALSE(b.ui.shown().empty());
    if (*c.writerMessage) {
      EXPECT_EQ(b.ui.shown().front().text, w(c.writerMessage));
    }
    EXPECT_EQ(lastBox().type, ui::MsgType::Error);
    EXPECT_NE(lastBox().text.find(w("НЕ создан файл ") + r.targetPath), std::string::npos);
    // Nothing recorded for a file that did not go out: the archive holds
    // the earlier file of the name only, kept before it was to be replaced.
    const fs::path archive = b.in.exe / "bank" / "archive";
    if (fs::exists(archive)) {
      for (const auto& f : fs::directory_iterator(archive)) {
        if (f.path().extension() == ".DBF") {
          EXPECT_EQ(testing::readFile(f.path()), "stale");
        }
      }
    }
    for (const JournalEntry& e : ReadJournal(JournalPath(*b.ctx.env))) EXPECT_FALSE(e.periodKnown());
  }
  EXPECT_TRUE(b.payroll.askedFiles.empty());
}

TEST_F(BankFileFailure, MissingBankDirectory) {
  b.setting("Bank", "sPathBank", (bankDir / "missing").string());
  const BankFileResult r = b.makeBankFile(kRegister, options);
  EXPECT_FALSE(r.made);
  EXPECT_EQ(r.targetPath, (bankDir / "missing" / "0042M0711.DBF").string());
  EXPECT_FALSE(fs::exists(bankDir / "missing"));
  EXPECT_EQ(lastBox().type, ui::MsgType::Error);
  EXPECT_NE(lastBox().text.find(w("НЕ создан файл ") + r.targetPath), std::string::npos);
}

// A file where the archive directory is to be made: the user reads the
// module's sentence with the directory and the system's reason.
TEST_F(BankFileFailure, ArchiveDirectoryThatCannotBeMadeIsToldInTheModulesWords) {
  const fs::path planted = b.in.exe / "bank" / "archive";
  fs::create_directories(planted.parent_path());
  testing::writeFile(planted, "not a directory");
  std::error_code why;
  fs::create_directories(planted, why);
  ASSERT_TRUE(why);
  const BankFileResult r = b.makeBankFile(kRegister, options);
  EXPECT_FALSE(r.made);
  EXPECT_TRUE(bankDirFiles().empty());
  EXPECT_EQ(testing::readFile(planted), "not a directory");
  const std::string told =
      w("Не удалось создать каталог ") + os::shownNative(planted) + ": " + os::SystemError(why).text();
  EXPECT_EQ(r.reason, told);
  EXPECT_EQ(lastBox().type, ui::MsgType::Error);
  EXPECT_EQ(lastBox().text, told + "\n" + w("НЕ создан файл ") + r.targetPath);
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST_F(BankFileFailure, ReadOnlyBankDirectory) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  ::chmod(bankDir.c_str(), 0555);
  const BankFileResult r = b.makeBankFile(kRegister, options);
  ::chmod(bankDir.c_str(), 0755);
  EXPECT_FALSE(r.made);
  EXPECT_TRUE(bankDirFiles().empty());
  EXPECT_NE(lastBox().text.find(w("НЕ создан файл ") + r.targetPath), std::string::npos);
}
#endif

}  // namespace
}  // namespace kebank::bankfile
