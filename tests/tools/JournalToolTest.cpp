// kebank-journal: the journal as it stands, and a verification that finds an
// archived bank file changed or removed after it was made.
#include <gtest/gtest.h>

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
    bankfile::AppendJournal(bankfile::JournalPath(env), e);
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

}  // namespace
}  // namespace kebank::tools
