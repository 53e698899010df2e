// The repeat check of the real program when the journal of bank files is lost
// or damaged, when a run was killed right after it published its bank file,
// and when the journal cannot take the file's line: a register of the same
// month is never paid a second time without the user's decision.
#include <signal.h>
#include <sys/resource.h>

#include "CorruptionSupport.h"

namespace kebank::corruption {
namespace {

class JournalDamage : public Corruption {
 protected:
  static fs::path journal(const fs::path& home) { return home / "bank" / "journal.tsv"; }
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  // The register's bank file, as the undamaged run printed its path (the
  // bank directory is the same for every copy of the installation).
  static fs::path bankFile() {
    std::istringstream lines(readBytes(base_ / "baseline0" / "run.out"));
    for (std::string line; std::getline(lines, line);)
      if (fs::path(line).extension() == ".DBF") return line;
    return {};
  }
};

TEST_F(JournalDamage, SecondRegisterOfTheMonthStopsHoweverTheJournalIsDamaged) {
  ASSERT_EQ(pristine_[0].code, 0) << pristine_[0].err;
  const struct {
    const char* what;
    std::function<void(const fs::path&)> damage;
  } cases[] = {
      {"deleted", [](const fs::path& p) { fs::remove(p); }},
      {"emptied", [](const fs::path& p) { writeBytes(p, ""); }},
      {"cut mid-line", [](const fs::path& p) { edit(p, [](std::string& s) { s.resize(s.size() - 30); }); }},
      {"saved as UTF-16",
       [](const fs::path& p) {
         edit(p, [](std::string& s) {
           std::string u = "\xFF\xFE";
           for (char c : s) u += std::string{c, '\0'};
           s = u;
         });
       }},
      {"overwritten with garbage",
       [](const fs::path& p) {
         std::mt19937 random(7);
         std::string g(2048, '\0');
         for (char& c : g) c = static_cast<char>(random());
         writeBytes(p, g);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path home = copy(std::string("journal-") + c.what);
    const ModuleRun first = runModule(home, mode(0));
    ASSERT_EQ(first.code, 0) << first.err;
    c.damage(journal(home));
    const ModuleRun second = runModule(home, mode(0));
    EXPECT_EQ(second.code, 3) << second.err;
    EXPECT_TRUE(has(second.err, "сотрудников уже включены в файл")) << second.err;
    EXPECT_TRUE(has(second.err, "восстановлен по архиву")) << second.err;
    // The journal lists the first register again.
    EXPECT_TRUE(has(readBytes(journal(home)), "\tdone\n")) << readBytes(journal(home));
    // Allowed by the user, the second register is made.
    const ModuleRun allowed = runModule(home, "--allow-repeat " + mode(0));
    EXPECT_EQ(allowed.code, 0) << allowed.err;
  }
}

// The archive is shared by the firms of the program directory and kept over
// the years: the register of another firm, or of the same month a year on,
// is made without a word (the same one again stops, as above).
TEST_F(JournalDamage, RegisterOfAnotherFirmOrYearIsNoRepeat) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* recorded;  // the second line's year, firm directory and code
  } cases[] = {
      {"another firm",
       [](const fs::path& home) {
         fs::copy(home / "FIRMA", home / "FIRMB", fs::copy_options::recursive);
         edit(home / "MYORG.INI", [](std::string& s) { s.replace(s.find("FIRMA"), 5, "FIRMB"); });
         edit(home / "FIRMB" / "KELTA.INI", [](std::string& s) { s.replace(s.find("sKodFirm=5042"), 13, "sKodFirm=5043"); });
       },
       "\t2024\tFIRMB\\\t5043\t"},
      {"the next year",
       [](const fs::path& home) {
         fs::copy(home / kWork / "YEAR2024", home / kWork / "YEAR2025", fs::copy_options::recursive);
         edit(home / "KELTA.INI", [](std::string& s) { s.replace(s.find("OtchGod=26"), 10, "OtchGod=27"); });
         edit(home / "FIRMA" / "KELTA.INI", [](std::string& s) { s.replace(s.find("iRaschMes2024"), 13, "iRaschMes2025"); });
       },
       "\t2025\tFIRMA\\\t5042\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path home = copy(std::string("another-") + c.what);
    // Only this copy's files in the bank directory the copies share.
    fs::remove(bankFile());
    const ModuleRun first = runModule(home, mode(0));
    ASSERT_EQ(first.code, 0) << first.err;
    c.change(home);
    const ModuleRun second = runModule(home, mode(0));
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_FALSE(has(second.err, "уже включены в файл")) << second.err;
    EXPECT_FALSE(second.bank.empty());
    const std::string journalText = readBytes(journal(home));
    EXPECT_TRUE(has(journalText, c.recorded)) << journalText;
  }
}

#ifdef KEBANK_KILL_AFTER_RENAME
TEST_F(JournalDamage, FilePublishedByAKilledRunIsSeenByTheNextRun) {
  const fs::path target = bankFile();
  ASSERT_FALSE(target.empty());
  const fs::path home = copy("killed-after-publish");
  fs::remove(target);
  // Killed right after the bank file was renamed into place.
  const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  ::setenv("LD_PRELOAD", KEBANK_KILL_AFTER_RENAME, 1);
  ::setenv("KEBANK_KILL_AFTER_RENAME_TO", ("/" + target.filename().string()).c_str(), 1);
  ::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
  const ModuleRun killed = runModule(home, mode(0));
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("KEBANK_KILL_AFTER_RENAME_TO");
  ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
  // Ended by the signal (the shell reports it as 128 + 9), the file out.
  EXPECT_TRUE(killed.code == 128 + SIGKILL || killed.code == -1) << killed.code << killed.err;
  ASSERT_TRUE(fs::exists(target));

  const ModuleRun next = runModule(home, mode(0));
  EXPECT_EQ(next.code, 3) << next.err;
  EXPECT_TRUE(has(next.err, "был передан: запись в журнале завершена")) << next.err;
  EXPECT_TRUE(has(next.err, "сотрудников уже включены в файл " + target.string() + " от ")) << next.err;
}
#endif

// The disk takes the bank file but not the journal's line: here a journal
// grown past the largest file this process may write. The file must not go
// out, for the repeat check would never see it.
TEST_F(JournalDamage, JournalThatCannotTakeTheLineMeansNoBankFile) {
  const fs::path home = copy("journal-full");
  const ModuleRun first = runModule(home, mode(1));  // a journal to grow
  ASSERT_EQ(first.code, 0) << first.err;
  constexpr rlim_t kLimit = 1 << 20;
  edit(journal(home), [](std::string& s) {
    const std::string line = s.substr(s.find('\n') + 1);
    while (s.size() < 3 * kLimit) s += line;
  });
  const fs::path target = bankFile();
  fs::remove(target);

  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  rlimit limited = was;
  limited.rlim_cur = kLimit;
  // Ignored, the signal leaves the write failing as on a full disk (and the
  // child inherits both).
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const ModuleRun r = runModule(home, mode(0));
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(r.bank.empty());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(has(r.err, "Файл не сохранён в архиве и журнале банковских файлов: ")) << r.err;
  EXPECT_TRUE(has(r.err, "НЕ создан файл")) << r.err;
}

}  // namespace
}  // namespace kebank::corruption
