// Nothing lost, nothing paid twice: the archive copy and the journal line of
// every bank file made, the earlier file of the same name kept and told, the
// leftovers of a killed run, and the question before paying employees again.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bankfile/BankFile.h"
#include "bankfile/BankJournal.h"
#include "platform/os/RunLock.h"
#include "platform/text/CodePage.h"
#include "BankInstall.h"

namespace kebank::bankfile {
namespace {

using testing::BankInstall;
using testing::Row;
using text::w;
namespace fs = std::filesystem;

std::vector<Row> staff() {
  return {{{"TAB_N", "1"}, {"SURNAME", w("ИВАНОВ")}, {"UNIC", "A1"}},
          {{"TAB_N", "2"}, {"SURNAME", w("ПЕТРОВ")}, {"UNIC", "B2"}},
          {{"TAB_N", "3"}, {"SURNAME", w("СИДОРОВ")}, {"UNIC", "C3"}}};
}

class BankJournal : public ::testing::Test {
 protected:
  BankJournal() : b(staff(), {}, {}) {
    bankDir = b.in.tmp.path() / "bank";
    fs::create_directories(bankDir);
    b.setting("Bank", "sPathBank", bankDir.string());
    b.setting("BankZure", "sKodFirm", "0042");
    b.setting("Main", "iLastMes", "3");
    b.setting("Bank", "sNomReestr", "17");
    b.setting("Bank", "sNomPP", "5");
    b.payroll.inHand = {{1, 1000000}, {2, 2500000}, {3, 0}};
    options.today = dayNumber(2010, 11, 7);
  }
  BankFileResult make(int job) {
    b.spis().setFilter("");
    return MakeBankFile(b.ctx, job, options);
  }
  fs::path exe() const { return b.in.exe; }
  // The archive's bank file copies (without the descriptions beside them).
  std::vector<std::string> archive() const {
    std::vector<std::string> r;
    if (fs::exists(exe() / "bank" / "archive"))
      for (const auto& e : fs::directory_iterator(exe() / "bank" / "archive"))
        if (e.path().extension() != ".tsv") r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
  std::vector<JournalEntry> journal() const { return ReadJournal(JournalPath(*b.ctx.env)); }

  BankInstall b;
  fs::path bankDir;
  BankFileOptions options;
};

TEST_F(BankJournal, EveryFileMadeIsArchivedAndJournaled) {
  const BankFileResult r = make(kRegister);
  ASSERT_TRUE(r.made) << text::cp1251ToUtf8(r.reason);
  const std::string head = testing::readFile(exe() / "bank" / "journal.tsv").substr(0, 100);
  EXPECT_EQ(head.rfind("time\tjob\tmonth\tfirst_half\tregister_no\torder_no\trecords\ttotal\tfile\tsha256\tarchive\tlogin\tstate\n", 0),
            0u);
  const auto j = journal();
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].job, 0);
  EXPECT_EQ(j[0].month, 3);
  EXPECT_FALSE(j[0].firstHalf);
  EXPECT_EQ(j[0].registerNo, "17");
  EXPECT_EQ(j[0].orderNo, "5");
  EXPECT_EQ(j[0].records, 2);
  EXPECT_EQ(j[0].total, "350.00");
  EXPECT_EQ(j[0].file, r.targetPath);
  EXPECT_EQ(j[0].login, os::LoginName());
  EXPECT_EQ(j[0].sha256.size(), 64u);
  EXPECT_EQ(j[0].sha256, FileSha256(r.targetPath));
  ASSERT_EQ(archive(), std::vector<std::string>{j[0].archive});
  EXPECT_EQ(j[0].archive.rfind("0042M0711_", 0), 0u);
  EXPECT_EQ(testing::readFile(exe() / "bank" / "archive" / j[0].archive), testing::readFile(r.targetPath));
  EXPECT_EQ(j[0].state, EntryState::Done);
  // The description beside the copy says what the journal line says.
  JournalEntry beside;
  ASSERT_TRUE(ReadSidecar(ArchiveDirectory(*b.ctx.env), j[0].archive, beside));
  EXPECT_EQ(beside.month, 3);
  EXPECT_EQ(beside.sha256, j[0].sha256);
  EXPECT_EQ(beside.state, EntryState::Done);
}

TEST(FileSha256, KnownDigests) {
  testing::TempDir d;
  testing::writeFile(d.path() / "abc", "abc");
  testing::writeFile(d.path() / "empty", "");
  EXPECT_EQ(FileSha256((d.path() / "abc").string()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(FileSha256((d.path() / "empty").string()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(BankJournal, ReplacedFileIsKeptAndTheUserIsTold) {
  // A file of this name from before the journal: kept as it was.
  testing::writeFile(bankDir / "0042C0711.DBF", "unsent list");
  ASSERT_TRUE(make(kOpening).made);
  ASSERT_EQ(b.ui.shown().size(), 1u);
  EXPECT_NE(b.ui.shown()[0].text.find(w("заменяется новым; прежний сохранён в архиве: ")), std::string::npos);
  std::vector<std::string> a = archive();
  ASSERT_EQ(a.size(), 2u);
  int unsent = 0;
  for (const auto& name : a) unsent += testing::readFile(exe() / "bank" / "archive" / name) == "unsent list";
  EXPECT_EQ(unsent, 1);

  // The reissue list of the same day replaces the opening list: the user
  // learns which file goes, and its archive copy is already there.
  b.ui.clear();
  ASSERT_TRUE(make(kReissue).made);
  ASSERT_EQ(b.ui.shown().size(), 1u);
  EXPECT_NE(b.ui.shown()[0].text.find(w("(список на открытие счетов от ")), std::string::npos)
      << text::cp1251ToUtf8(b.ui.shown()[0].text);
  EXPECT_EQ(archive().size(), 3u);
  // The kept file is journaled too, its period not known; the archive then
  // holds nothing the journal does not list.
  const auto j = journal();
  ASSERT_EQ(j.size(), 3u);
  int unknown = 0;
  for (const auto& e : j)
    if (!e.periodKnown()) {
      ++unknown;
      EXPECT_EQ(testing::readFile(exe() / "bank" / "archive" / e.archive), "unsent list");
      EXPECT_EQ(e.file, (bankDir / "0042C0711.DBF").string());
    }
  EXPECT_EQ(unknown, 1);
}

TEST_F(BankJournal, EmptyBankDirectoryMeansTheProgramDirectory) {
  b.setting("Bank", "sPathBank", "");
  const BankFileResult r = make(kReissue);
  ASSERT_TRUE(r.made) << text::cp1251ToUtf8(r.reason);
  // One file, whichever separator joins the name (Windows paths hold '\\').
  EXPECT_EQ(std::filesystem::path(r.targetPath).lexically_normal(),
            std::filesystem::path(b.ctx.env->sDirExe + "0042C0711.DBF").lexically_normal());
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST_F(BankJournal, TemporariesOfAKilledRunAreRemoved) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string suffix = ".~" + std::to_string(dead) + ".0.tmp";
  const std::string mine = ".~" + std::to_string(::getpid()) + ".9.tmp";
  testing::writeFile(bankDir / ("0042M0711.DBF" + suffix), "half");
  testing::writeFile(exe() / ("pdv.txt" + suffix), "half");
  testing::writeFile(bankDir / ("0042M0711.DBF" + mine), "in use");
  ASSERT_TRUE(make(kRegister).made);
  EXPECT_FALSE(fs::exists(bankDir / ("0042M0711.DBF" + suffix)));
  EXPECT_FALSE(fs::exists(exe() / ("pdv.txt" + suffix)));
  EXPECT_TRUE(fs::exists(bankDir / ("0042M0711.DBF" + mine)));  // a live process's file is left alone
}
#endif

TEST_F(BankJournal, SecondRegisterOfTheSameMonthAndHalfAsksBeforePayingAgain) {
  const BankFileResult first = make(kRegister);
  ASSERT_TRUE(first.made);
  const std::string firstBytes = testing::readFile(first.targetPath);

  // Refused: nothing made, nothing journaled, the earlier file as it was.
  b.payroll.inHand[3] = 40000;  // a new employee joins the second register
  b.ui.answer(ui::Question::RepeatPayment, ui::idNo);
  BankFileResult r = make(kRegister);
  EXPECT_FALSE(r.made);
  EXPECT_TRUE(r.stopped);
  ASSERT_EQ(b.ui.shown().size(), 1u);
  EXPECT_EQ(b.ui.shown()[0].question, ui::Question::RepeatPayment);
  const std::string asked = text::cp1251ToUtf8(b.ui.shown()[0].text);
  EXPECT_EQ(asked.rfind("2 сотрудников уже включены в файл " + first.targetPath + " от " + journal()[0].time +
                            " на сумму 350.00; сформировать ещё раз?", 0),
            0u)
      << asked;
  EXPECT_EQ(journal().size(), 1u);
  EXPECT_EQ(archive().size(), 1u);
  EXPECT_EQ(testing::readFile(first.targetPath), firstBytes);

  // Another half of the month is another payment: no question.
  b.ui.clear();
  b.setting("Vedom", "b1Half", "1");
  ASSERT_TRUE(make(kRegister).made);
  for (const auto& box : b.ui.shown()) EXPECT_NE(box.question, ui::Question::RepeatPayment);

  // Allowed: the journal and the archive hold every file made.
  b.setting("Vedom", "b1Half", "0");
  b.ui.answer(ui::Question::RepeatPayment, ui::idYes);
  r = make(kRegister);
  EXPECT_TRUE(r.made);
  EXPECT_EQ(journal().size(), 3u);
  EXPECT_EQ(archive().size(), 3u);
}

}  // namespace
}  // namespace kebank::bankfile
