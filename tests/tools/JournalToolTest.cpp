// kebank-journal: the journal as it stands, and a verification that finds an
// archived bank file changed or removed after it was made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DemoTestSupport.h"
#include "JournalTool.h"
#include "bankfile/BankJournal.h"
#include "common/Environment.h"

namespace kebank::tools {
namespace {

namespace fs = std::filesystem;

// Paths as compared here: the module joins its own with '/', the test's
// come from std::filesystem, which joins with '\' on Windows.
std::string forwardSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(JournalTool, ListsTheJournalAndVerifiesEveryArchivedFile) {
  demotest::ScratchDir home;
  Environment env;
  env.sDirExe = home.path().string() + "/";
  const fs::path archive = home.path() / "bank" / "archive";
  for (const char* name : {"0042M0711_20101107-090000.DBF", "0042C0711_20101107-091500.DBF"}) {
    write(archive / name, std::string("bank file ") + name);
    bankfile::JournalEntry e;
    e.time = "2010-11-07 09:00:00";
    e.file = "/srv/bank/x.DBF";
    e.archive = name;
    e.sha256 = bankfile::FileSha256((archive / name).string());
    bankfile::PutJournal(bankfile::JournalPath(env), e);
  }
  const std::vector<std::string> verify = {"--home", home.path().string(), "verify"};
  std::ostringstream out, err;
  EXPECT_EQ(JournalTool(verify, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("2 files, 0 changed or missing"), std::string::npos) << out.str();

  std::ostringstream list;
  EXPECT_EQ(JournalTool({"--home", home.path().string()}, list, err), 0);
  EXPECT_EQ(list.str().rfind("time\tjob\t", 0), 0u);
  EXPECT_NE(list.str().find("0042C0711_20101107-091500.DBF"), std::string::npos);

  // A file changed after it was made, then one removed.
  write(archive / "0042C0711_20101107-091500.DBF", "bank file 0042C0711_20101107-091500.DBG");
  std::ostringstream changed;
  EXPECT_EQ(JournalTool(verify, changed, err), 1);
  // The changed file's line names it (the folder as this system spells it).
  const std::string report = changed.str();
  const size_t line = report.find("CHANGED\t2010-11-07 09:00:00\t");
  ASSERT_NE(line, std::string::npos) << report;
  EXPECT_NE(report.substr(line, report.find('\n', line) - line).find("0042C0711_20101107-091500.DBF"),
            std::string::npos)
      << report;
  EXPECT_NE(changed.str().find("OK\t"), std::string::npos);
  fs::remove(archive / "0042M0711_20101107-090000.DBF");
  std::ostringstream missing;
  EXPECT_EQ(JournalTool(verify, missing, err), 1);
  EXPECT_NE(missing.str().find("MISSING\t"), std::string::npos);
  EXPECT_EQ(JournalTool({"frobnicate"}, missing, err), 2);
}

// verify trusts the archive as much as the journal: an archived file the
// journal does not list, a line it cannot read and a journal it cannot read
// at all are each named and make it fail; a journal that reads as nothing is
// no proof that nothing is there.
TEST(JournalTool, VerifyNamesArchivedFilesWithoutALineAndLinesItCannotRead) {
  demotest::ScratchDir home;
  Environment env;
  env.sDirExe = home.path().string() + "/";
  const fs::path archive = home.path() / "bank" / "archive";
  const fs::path journal = home.path() / "bank" / "journal.tsv";
  const std::vector<std::string> names = {"0042M0711_20101107-090000.DBF", "0042M0711_20101107-091500.DBF"};
  for (const std::string& name : names) {
    write(archive / name, "bank file " + name);
    bankfile::JournalEntry e;
    e.time = name == names[0] ? "2010-11-07 09:00:00" : "2010-11-07 09:15:00";
    e.month = 11;
    e.file = "/srv/bank/0042M0711.DBF";
    e.archive = name;
    e.sha256 = bankfile::FileSha256((archive / name).string());
    bankfile::WriteSidecar(bankfile::ArchiveDirectory(env), e);
    bankfile::PutJournal(bankfile::JournalPath(env), e);
  }
  const std::string sound = bankfile::LoadJournal(bankfile::JournalPath(env)).bytes;
  const std::vector<std::string> verify = {"--home", home.path().string(), "verify"};
  std::ostringstream out, err;
  ASSERT_EQ(JournalTool(verify, out, err), 0) << out.str() << err.str();
  EXPECT_NE(out.str().find("2 files, 0 changed or missing, 0 without a journal line, 0 unreadable lines"),
            std::string::npos)
      << out.str();

  const size_t secondLine = sound.find('\n', sound.find('\n') + 1) + 1;
  const struct {
    const char* what;
    std::string journal;
    std::string named;  // in the report
  } cases[] = {
      {"deleted", "", "NO LINE\t2010-11-07 09:15:00\t" + (archive / names[1]).string()},
      {"the last line lost", sound.substr(0, secondLine), "NO LINE\t2010-11-07 09:15:00\t" + (archive / names[1]).string()},
      {"cut mid-line", sound.substr(0, sound.size() - 20), "UNREADABLE\t" + journal.string() + ":3"},
      {"a line of garbage", sound + "\x01\x02 not a line\n", "UNREADABLE\t" + journal.string() + ":4"},
      {"UTF-16", std::string("\xFF\xFEt\0i\0m\0e\0\t\0\n\0", 14), "UNREADABLE\t" + journal.string() + "\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "deleted") fs::remove(journal);
    else write(journal, c.journal);
    std::ostringstream report;
    EXPECT_EQ(JournalTool(verify, report, err), 1) << report.str();
    EXPECT_NE(forwardSlashes(report.str()).find(forwardSlashes(c.named)), std::string::npos) << report.str();
  }
  // A journal that cannot be read at all lists every archived file as without a line.
  std::ostringstream report;
  write(journal, std::string("\xFF\xFE", 2) + std::string(40, '\0'));
  EXPECT_EQ(JournalTool(verify, report, err), 1);
  EXPECT_NE(report.str().find("2 files, 0 changed or missing, 2 without a journal line, 1 unreadable lines"),
            std::string::npos)
      << report.str();
}

// Journals written before the year and the firm were recorded (and before
// the state) are listed and verified as they stand, beside copies with and
// without descriptions of either layout.
TEST(JournalTool, VerifiesJournalsOfEarlierLayouts) {
  demotest::ScratchDir home;
  Environment env;
  env.sDirExe = home.path().string() + "/";
  const fs::path archive = home.path() / "bank" / "archive";
  const fs::path journal = home.path() / "bank" / "journal.tsv";
  const std::string columns =
      "time\tjob\tmonth\tfirst_half\tregister_no\torder_no\trecords\ttotal\tfile\tsha256\tarchive\tlogin";
  std::string withoutState = columns + "\n", withState = columns + "\tstate\n";
  const std::vector<std::string> names = {"0042M0711_20101107-090000.DBF", "0042M0711_20101107-091500.DBF"};
  for (const std::string& name : names) {
    write(archive / name, "bank file " + name);
    const std::string line = "2010-11-07 09:00:00\t0\t11\t0\t1\t1\t2\t350.00\t/srv/bank/0042M0711.DBF\t" +
                             bankfile::FileSha256((archive / name).string()) + "\t" + name + "\tann";
    withoutState += line + "\n";
    withState += line + "\tdone\n";
    // The second copy has the description its line gives it.
    if (name == names[1]) write(archive / (name + ".tsv"), columns + "\tstate\n" + line + "\tdone\n");
  }
  const std::vector<std::string> verify = {"--home", home.path().string(), "verify"};
  for (const std::string& text : {withoutState, withState}) {
    SCOPED_TRACE(text.substr(0, text.find('\n')));
    write(journal, text);
    std::ostringstream out, err, list;
    EXPECT_EQ(JournalTool(verify, out, err), 0) << out.str() << err.str();
    EXPECT_NE(out.str().find("2 files, 0 changed or missing, 0 without a journal line, 0 unreadable lines"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(JournalTool({"--home", home.path().string(), "list"}, list, err), 0);
    EXPECT_EQ(list.str(), text);
    for (const bankfile::JournalEntry& e : bankfile::ReadJournal(bankfile::JournalPath(env)))
      EXPECT_FALSE(e.yearAndFirmKnown());
  }
  // A copy of a run of this version beside them: its line has the year and
  // the firm, the others keep theirs empty.
  const std::string name = "0042M0711_20101107-093000.DBF";
  write(archive / name, "bank file " + name);
  bankfile::JournalEntry e;
  e.time = "2010-11-07 09:30:00";
  e.year = 2010;
  e.month = 11;
  e.firmDir = "FIRMA\\";
  e.firmCode = "0042";
  e.file = "/srv/bank/0042M0711.DBF";
  e.archive = name;
  e.sha256 = bankfile::FileSha256((archive / name).string());
  bankfile::WriteSidecar(bankfile::ArchiveDirectory(env), e);
  bankfile::PutJournal(bankfile::JournalPath(env), e);
  std::ostringstream out, err;
  EXPECT_EQ(JournalTool(verify, out, err), 0) << out.str() << err.str();
  EXPECT_NE(out.str().find("3 files, 0 changed or missing, 0 without a journal line, 0 unreadable lines"),
            std::string::npos)
      << out.str();
  const auto entries = bankfile::ReadJournal(bankfile::JournalPath(env));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(entries[0].yearAndFirmKnown());
  EXPECT_EQ(entries[2].firmDir, "FIRMA\\");
}

}  // namespace
}  // namespace kebank::tools
