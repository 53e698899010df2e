// Nothing lost, nothing paid twice: the archive copy and the journal line of
// every bank file made, the earlier file of the same name kept and told, the
// leftovers of a killed run, and the question before paying employees again.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

#include "bankfile/BankFile.h"
#include "bankfile/BankJournal.h"
#include "common/Environment.h"
#include "platform/os/Path.h"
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
    return b.makeBankFile(job, options);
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
  fs::path journalFile() const { return exe() / "bank" / "journal.tsv"; }
  fs::path archiveDir() const { return exe() / "bank" / "archive"; }
  // Texts of the warnings shown.
  std::vector<std::string> warnings() const {
    std::vector<std::string> r;
    for (const auto& box : b.ui.shown())
      if (box.type == ui::MsgType::Warning) r.push_back(text::cp1251ToUtf8(box.text));
    return r;
  }
  bool asked() const {
    for (const auto& box : b.ui.shown())
      if (box.question == ui::Question::RepeatPayment) return true;
    return false;
  }
  // A fresh start: no bank file, archive or journal.
  void forgetEverything() {
    fs::remove_all(exe() / "bank");
    fs::remove_all(bankDir);
    fs::create_directories(bankDir);
    b.ui.clear();
  }

  // The runs that follow are for the firm in directory dir of the program
  // directory (its own settings file, the same employees) and the report
  // year, made on 7 November of that year unless another day is given.
  void runFor(const std::string& dir, const std::string& code, int year, std::optional<DayNumber> day = {}) {
    Environment& env = *b.ctx.env;
    std::string native = dir;
    std::replace(native.begin(), native.end(), '\\', '/');
    fs::create_directories(exe() / native);
    env.sDirFirm = dir;
    env.iniFirm = IniFile(env.sDirExe + dir + "KELTA.INI");
    b.setting("Bank", "sPathBank", bankDir.string());
    b.setting("BankZure", "sKodFirm", code);
    b.setting("Main", "iLastMes", "3");
    env.sOtchGod = std::to_string(year);
    options.today = day ? *day : dayNumber(year, 11, 7);
  }
  // The journal and the descriptions as an earlier version wrote them:
  // without the year and the firm, the files made at time.
  void writtenBeforeYearAndFirm(const std::string& time) {
    std::vector<fs::path> files = {journalFile()};
    for (const auto& f : fs::directory_iterator(archiveDir()))
      if (f.path().extension() == ".tsv") files.push_back(f.path());
    for (const fs::path& p : files) {
      std::istringstream in(testing::readFile(p));
      std::string out;
      std::vector<bool> keep;
      for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        for (size_t at = 0;;) {
          const size_t tab = line.find('\t', at);
          cells.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
          if (tab == std::string::npos) break;
          at = tab + 1;
        }
        const bool header = keep.empty();
        if (header)
          for (const std::string& c : cells) keep.push_back(c != "year" && c != "firm_dir" && c != "firm_code");
        ASSERT_EQ(cells.size(), keep.size()) << p;
        if (!header) {
          ASSERT_EQ(cells[0].size(), time.size()) << "the time comes first";
          cells[0] = time;
        }
        std::string kept;
        for (size_t i = 0; i < cells.size(); ++i)
          if (keep[i]) kept += (kept.empty() ? "" : "\t") + cells[i];
        out += kept + "\n";
      }
      ASSERT_EQ(out.find("firm"), std::string::npos) << out;
      testing::writeFile(p, out);
    }
  }

  BankInstall b;
  fs::path bankDir;
  BankFileOptions options;
};

TEST_F(BankJournal, EveryFileMadeIsArchivedAndJournaled) {
  const BankFileResult r = make(kRegister);
  ASSERT_TRUE(r.made) << text::cp1251ToUtf8(r.reason);
  const std::string head = testing::readFile(exe() / "bank" / "journal.tsv").substr(0, 200);
  EXPECT_EQ(head.rfind("time\tjob\tmonth\tfirst_half\tregister_no\torder_no\trecords\ttotal\tfile\tsha256\tarchive\tlogin\t"
                       "year\tfirm_dir\tfirm_code\tstate\n",
                       0),
            0u)
      << head;
  const auto j = journal();
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].job, 0);
  EXPECT_EQ(j[0].year, 2010);
  EXPECT_EQ(j[0].month, 3);
  EXPECT_EQ(j[0].firmDir, "FIRMA\\");
  EXPECT_EQ(j[0].firmCode, "0042");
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
  EXPECT_EQ(beside.year, 2010);
  EXPECT_EQ(beside.month, 3);
  EXPECT_EQ(beside.firmDir, "FIRMA\\");
  EXPECT_EQ(beside.firmCode, "0042");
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

// The journal is an index; the archive is what the repeat check reads. However
// the journal is lost or damaged, the register already made is found, the
// journal is rebuilt from the descriptions beside the copies and the user is
// warned; a damaged journal is kept beside it.
TEST_F(BankJournal, RepeatIsCaughtAndTheJournalRebuiltHoweverTheJournalIsDamaged) {
  struct Damage {
    const char* what;
    std::function<void(const fs::path&)> apply;
    bool keptAside;  // the old journal had bytes worth keeping
  };
  const std::vector<Damage> damages = {
      {"deleted", [](const fs::path& p) { fs::remove(p); }, false},
      {"emptied", [](const fs::path& p) { testing::writeFile(p, ""); }, false},
      {"cut mid-line",
       [](const fs::path& p) {
         const std::string t = testing::readFile(p);
         testing::writeFile(p, t.substr(0, t.size() - 40));
       },
       true},
      {"cut after the header",
       [](const fs::path& p) {
         const std::string t = testing::readFile(p);
         testing::writeFile(p, t.substr(0, t.find('\n') + 1));
       },
       false},
      {"turned to UTF-16",
       [](const fs::path& p) {
         std::string u = "\xFF\xFE";
         for (char c : testing::readFile(p)) u += std::string{c, '\0'};
         testing::writeFile(p, u);
       },
       true},
      {"garbage",
       [](const fs::path& p) {
         std::string g;
         for (int i = 0; i < 700; ++i) g += static_cast<char>((i * 131 + 7) % 256);
         testing::writeFile(p, g);
       },
       true},
      {"a line with another month",
       [](const fs::path& p) {
         std::string t = testing::readFile(p);
         const size_t line = t.find('\n') + 1;
         const size_t month = t.find('\t', line) + 3;  // after time and job
         ASSERT_EQ(t[month], '3');
         t[month] = '5';
         testing::writeFile(p, t);
       },
       false},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    forgetEverything();
    const BankFileResult first = make(kRegister);
    ASSERT_TRUE(first.made);
    const std::string line = journal().at(0).archive;
    d.apply(journalFile());
    const std::string damagedBytes = testing::readFile(journalFile());

    b.ui.clear();
    b.ui.answer(ui::Question::RepeatPayment, ui::idNo);
    const BankFileResult again = make(kRegister);
    EXPECT_FALSE(again.made);
    EXPECT_TRUE(again.stopped);
    EXPECT_TRUE(asked());
    const auto told = warnings();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("восстановлен по архиву"), std::string::npos) << told[0];
    // The journal again lists the copy, as its description says.
    const JournalFile j = LoadJournal(JournalPath(*b.ctx.env));
    EXPECT_TRUE(j.sound());
    ASSERT_EQ(j.lines.size(), 1u);
    EXPECT_EQ(j.lines[0].entry.archive, line);
    EXPECT_EQ(j.lines[0].entry.month, 3);
    EXPECT_EQ(j.lines[0].entry.file, first.targetPath);
    int kept = 0;
    for (const auto& e : fs::directory_iterator(exe() / "bank"))
      if (e.path().filename().string().rfind("journal-damaged-", 0) == 0) {
        ++kept;
        EXPECT_EQ(testing::readFile(e.path()), damagedBytes);
      }
    EXPECT_EQ(kept, d.keptAside ? 1 : 0);

    // The rebuilt journal needs no more repair.
    b.ui.clear();
    make(kRegister);
    EXPECT_TRUE(warnings().empty());
  }
}

// A copy archived before copies were described has no period: it is compared
// while it may be of the same payment (this year, the last two months), and
// the question says its period is not known.
TEST_F(BankJournal, CopyOfUnknownPeriodIsComparedWhileRecent) {
  const struct {
    const char* stamp;
    bool compared;
  } cases[] = {{"20101020-101500", true}, {"20100901-101500", false}, {"20101108-090000", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    forgetEverything();
    ASSERT_TRUE(make(kRegister).made);
    const std::string made = journal().at(0).archive;
    const std::string old = std::string("0042M1020_") + c.stamp + ".DBF";
    fs::rename(archiveDir() / made, archiveDir() / old);
    fs::remove(archiveDir() / (made + ".tsv"));
    fs::remove(journalFile());
    fs::remove(bankDir / "0042M0711.DBF");

    b.ui.clear();
    b.ui.answer(ui::Question::RepeatPayment, ui::idNo);
    const BankFileResult r = make(kRegister);
    EXPECT_EQ(r.stopped, c.compared);
    EXPECT_EQ(asked(), c.compared);
    if (c.compared) {
      // The module joins its paths with '/', std::filesystem with '\\' on Windows.
      std::string reason = r.reason, where = (archiveDir() / old).string();
      std::replace(reason.begin(), reason.end(), '\\', '/');
      std::replace(where.begin(), where.end(), '\\', '/');
      EXPECT_NE(reason.find(w("включены в файл ") + where + w(" (период неизвестен) от ")), std::string::npos)
          << text::cp1251ToUtf8(r.reason);
    }
    // Rebuilt with a line that keeps the period unknown.
    const auto j = journal();
    const auto it = std::find_if(j.begin(), j.end(), [&](const JournalEntry& e) { return e.archive == old; });
    ASSERT_NE(it, j.end());
    EXPECT_FALSE(it->periodKnown());
    EXPECT_EQ(it->job, 0);
    EXPECT_EQ(it->records, 2);
    EXPECT_EQ(it->total, "350.00");
  }
}

// A copy that only its journal line describes (archived by an earlier
// version) gets its description from that line on the next run: a journal
// lost after that still leaves its period known.
TEST_F(BankJournal, CopyDescribedOnlyByItsLineGetsItsDescription) {
  ASSERT_TRUE(make(kRegister).made);
  const std::string copy = journal().at(0).archive;
  fs::remove(archiveDir() / (copy + ".tsv"));
  ASSERT_TRUE(make(kReissue).made);
  EXPECT_TRUE(warnings().empty());
  JournalEntry beside;
  ASSERT_TRUE(ReadSidecar(ArchiveDirectory(*b.ctx.env), copy, beside));
  EXPECT_EQ(beside.month, 3);

  fs::remove(journalFile());
  b.ui.clear();
  b.ui.answer(ui::Question::RepeatPayment, ui::idNo);
  const BankFileResult r = make(kRegister);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.reason.find(w("период неизвестен")), std::string::npos) << text::cp1251ToUtf8(r.reason);
}

// Journals of the earlier layouts (no state; no year and firm) read as
// published files whose year and firm are not known, and stay so when
// rewritten; columns this version does not know are kept.
TEST_F(BankJournal, EarlierAndLaterJournalLayoutsKeepReading) {
  const std::string sha(64, 'a');
  const std::string line = "2010-11-01 09:00:00\t0\t3\t0\t1\t1\t2\t350.00\t/b/X.DBF\t" + sha + "\tX_1.DBF\tann";
  const std::string columns =
      "time\tjob\tmonth\tfirst_half\tregister_no\torder_no\trecords\ttotal\tfile\tsha256\tarchive\tlogin";
  for (const auto& [header, row] : {std::pair{columns + "\n", line + "\n"},
                                    std::pair{columns + "\tstate\n", line + "\tdone\n"}}) {
    testing::writeFile(journalFile(), header + row);
    JournalEntry e = journal().at(0);
    EXPECT_EQ(e.state, EntryState::Done);
    EXPECT_EQ(e.month, 3);
    EXPECT_FALSE(e.yearAndFirmKnown());
    e.archive = "X_2.DBF";
    PutJournal(JournalPath(*b.ctx.env), e);
    const auto j = journal();
    ASSERT_EQ(j.size(), 2u);
    EXPECT_FALSE(j[0].yearAndFirmKnown());
    EXPECT_FALSE(j[1].yearAndFirmKnown());
  }

  testing::writeFile(journalFile(), columns + "\tyear\tfirm_dir\tfirm_code\tstate\tsent\treply\n" + line +
                                        "\t2010\tFIRMA\\\t0042\tdone\t1\t7\n");
  JournalEntry e = journal().at(0);
  EXPECT_EQ(e.year, 2010);
  EXPECT_EQ(e.firmDir, "FIRMA\\");
  EXPECT_EQ(e.extra, (std::vector<std::pair<std::string, std::string>>{{"sent", "1"}, {"reply", "7"}}));
  e.archive = "X_2.DBF";
  e.extra.clear();
  PutJournal(JournalPath(*b.ctx.env), e);
  const std::string t = testing::readFile(journalFile());
  EXPECT_NE(t.find("\tstate\tsent\treply\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\tX_1.DBF\tann\t2010\tFIRMA\\\t0042\tdone\t1\t7\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\tX_2.DBF\tann\t2010\tFIRMA\\\t0042\tdone\t\t\n"), std::string::npos) << t;
  EXPECT_EQ(journal().size(), 2u);
  // A year that is no year is no line.
  testing::writeFile(journalFile(), columns + "\tyear\n" + line + "\t0\n" + line + "\t20x0\n");
  EXPECT_TRUE(journal().empty());
}

// A run stopped at each step between recording and completing its file: the
// next run completes what was published (and then asks before paying it
// again) and rolls back what was not, keeping its archive copy and line. A
// run stopped while the file was being put in place, with nothing left
// there, may have published it: it stays counted as paid.
struct Killed {};

TEST_F(BankJournal, InterruptedRunIsCompletedOrRolledBackByTheNext) {
  const struct {
    const char* step;
    bool kill;        // else the step fails as on a full disk
    bool published;   // the bank file went out before the stop
    bool copyLeft;    // the archive copy is there after the stop
    EntryState settled = EntryState::RolledBack;
  } cases[] = {
      {"sidecar", true, false, false}, {"archive", true, false, false}, {"journal", true, false, true},
      {"copy", true, false, true, EntryState::Uncertain},
      {"complete", true, true, true, EntryState::Done},  {"complete", false, true, true, EntryState::Done},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.kill ? " killed" : " failed"));
    forgetEverything();
    options.failAt = [&](std::string_view step) {
      if (step == c.step && c.kill) throw Killed{};
      return step == c.step;
    };
    if (c.kill) {
      EXPECT_THROW(make(kRegister), Killed);
    } else {
      EXPECT_TRUE(make(kRegister).made);
      EXPECT_EQ(warnings().size(), 1u);
    }
    options.failAt = nullptr;
    EXPECT_EQ(fs::exists(bankDir / "0042M0711.DBF"), c.published);
    EXPECT_EQ(archive().size(), c.copyLeft ? 1u : 0u);
    const std::vector<std::string> left = archive();

    b.ui.clear();
    b.ui.answer(ui::Question::RepeatPayment, ui::idNo);
    const BankFileResult next = make(kRegister);
    const bool counted = c.settled != EntryState::RolledBack;
    EXPECT_EQ(next.stopped, counted);
    EXPECT_EQ(asked(), counted);
    const auto told = warnings();
    if (c.copyLeft) {
      ASSERT_EQ(told.size(), 1u) << told.back();
      const char* said = c.settled == EntryState::Done        ? " был передан"
                         : c.settled == EntryState::Uncertain ? " мог быть передан"
                                                              : " не был передан";
      EXPECT_NE(told[0].find(said), std::string::npos) << told[0];
    } else {
      EXPECT_TRUE(told.empty());
    }
    // The copy left is in the journal, done or rolled back; nothing pending.
    for (const JournalEntry& e : journal()) {
      EXPECT_FALSE(unsettled(e.state));
      if (!left.empty() && e.archive == left[0]) {
        EXPECT_EQ(e.state, c.settled);
        JournalEntry beside;
        ASSERT_TRUE(ReadSidecar(ArchiveDirectory(*b.ctx.env), e.archive, beside));
        EXPECT_EQ(beside.state, e.state);
      }
    }
    // No description without its copy.
    for (const auto& f : fs::directory_iterator(archiveDir())) {
      if (f.path().extension() == ".tsv") {
        EXPECT_TRUE(fs::exists(f.path().parent_path() / f.path().stem()));
      }
    }
  }
}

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
  // The time and the amount as the register writes them: "dd.mm.yyyy hh:mm", "350,00".
  const std::string t = journal()[0].time;
  const std::string shownTime = t.substr(8, 2) + "." + t.substr(5, 2) + "." + t.substr(0, 4) + " " + t.substr(11, 5);
  EXPECT_EQ(asked.rfind("2 сотрудников уже включены в файл " + first.targetPath + " от " + shownTime +
                            " на сумму 350,00; сформировать ещё раз?", 0),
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

// The archive is shared by the firms of the program directory and kept over
// the years: a register repeats only one of the same firm, report year,
// month and half. A line written before the year and the firm were recorded
// is compared as before (by month and half, whatever the firm), but only
// while the year paid is the year it was written.
TEST_F(BankJournal, RepeatIsJudgedWithinOneFirmYearMonthAndHalf) {
  const DayNumber january = dayNumber(2011, 1, 12);
  const struct {
    const char* what;
    const char* earlierLayout;  // the time of the first register's line, written without the year and the firm
    const char* dir;            // the second register's firm
    const char* code;
    int year;
    std::optional<DayNumber> day = {};  // the second register is made on
    bool repeat = false;
  } cases[] = {
      {"the same firm, year, month and half", nullptr, "FIRMA\\", "0042", 2010, {}, true},
      {"the same firm's directory written otherwise", nullptr, "firma/", "0042", 2010, {}, true},
      {"the same firm under a corrected code", nullptr, "FIRMA\\", "0043", 2010, {}, true},
      {"the same month of the next year", nullptr, "FIRMA\\", "0042", 2011},
      {"another firm of the program directory", nullptr, "FIRMB\\", "0077", 2010},
      {"the firm kept in the program directory itself", nullptr, "", "0077", 2010},
      {"an earlier line of this year", "2010-11-07 09:00:00", "FIRMA\\", "0042", 2010, {}, true},
      {"an earlier line of this year, another firm", "2010-11-07 09:00:00", "FIRMB\\", "0077", 2010, {}, true},
      {"an earlier line of last year", "2010-11-07 09:00:00", "FIRMA\\", "0042", 2011},
      {"an earlier line written in the next January", "2011-01-10 09:00:00", "FIRMA\\", "0042", 2010, january, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forgetEverything();
    runFor("FIRMA\\", "0042", 2010);
    ASSERT_TRUE(make(kRegister).made);
    if (c.earlierLayout) writtenBeforeYearAndFirm(c.earlierLayout);
    ASSERT_EQ(journal().at(0).yearAndFirmKnown(), !c.earlierLayout);

    runFor(c.dir, c.code, c.year, c.day);
    b.ui.clear();
    b.ui.answer(ui::Question::RepeatPayment, ui::idNo);
    const BankFileResult r = make(kRegister);
    EXPECT_EQ(asked(), c.repeat);
    EXPECT_EQ(r.stopped, c.repeat);
    EXPECT_EQ(r.made, !c.repeat) << text::cp1251ToUtf8(r.reason);
    if (c.repeat && c.earlierLayout) {
      EXPECT_NE(r.reason.find(w(" (год и фирма неизвестны) от ")), std::string::npos) << text::cp1251ToUtf8(r.reason);
    }
    if (!c.repeat) {
      // Recorded with its own firm and year.
      const JournalEntry e = journal().back();
      EXPECT_EQ(e.year, c.year);
      EXPECT_EQ(e.firmDir, c.dir);
      EXPECT_EQ(e.firmCode, c.code);
    }
  }
}

// Employees paid by several earlier files: each file is named with how many
// of them it holds and what it paid them (the files share the bank file's
// name, so their archive copies tell them apart).
TEST_F(BankJournal, QuestionNamesEveryEarlierFileWithItsOwnCount) {
  b.payroll.inHand = {{1, 1000000}, {2, 0}, {3, 0}};
  ASSERT_TRUE(make(kRegister).made);
  b.payroll.inHand = {{1, 0}, {2, 2500000}, {3, 40000}};
  const BankFileResult second = make(kRegister);
  ASSERT_TRUE(second.made);
  EXPECT_FALSE(asked());
  const auto j = journal();
  ASSERT_EQ(j.size(), 2u);

  b.ui.clear();
  b.payroll.inHand = {{1, 1000000}, {2, 2500000}, {3, 50000}};
  b.ui.answer(ui::Question::RepeatPayment, ui::idNo);
  const BankFileResult r = make(kRegister);
  EXPECT_TRUE(r.stopped);
  // The copies are named as the system names them.
  const auto archived = [&](const JournalEntry& e) {
    return os::utf8Path((b.in.exe / "bank" / "archive" / os::pathFromUtf8(e.archive)).make_preferred());
  };
  const std::string file = second.targetPath;
  EXPECT_EQ(text::cp1251ToUtf8(r.reason),
            "3 сотрудников уже включены в файлы на сумму 354,00:\n" + file + " (копия в архиве " + archived(j[0]) +
                ") от " + ShownTime(j[0].time) + " — 1 сотрудников на сумму 100,00;\n" + file +
                " (копия в архиве " + archived(j[1]) + ") от " + ShownTime(j[1].time) +
                " — 2 сотрудников на сумму 254,00;\nсформировать ещё раз?");
}

}  // namespace
}  // namespace kebank::bankfile
