// The shipped program as a script runs it: the built kebank, in batch mode,
// through each job on a small demo installation made by the built
// kebank-demo. What comes back is checked from the outside: the exit code,
// the paths on standard output, and the files those paths name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../common/TempDir.h"
#include "platform/xbase/Cursor.h"

namespace kebank {
namespace {

// "1 234 567,89": groups of three digits after the first one to three,
// separated by blanks, and a decimal comma with two digits.
bool groupedMoney(const std::string& s) {
  const size_t comma = s.find(',');
  if (comma == std::string::npos || s.size() - comma != 3 || !std::isdigit(static_cast<unsigned char>(s[comma + 1])) ||
      !std::isdigit(static_cast<unsigned char>(s[comma + 2])))
    return false;
  size_t group = 0;
  for (size_t i = comma; i-- > 0;) {
    if (s[i] == ' ') {
      if (group != 3 || i == 0) return false;
      group = 0;
    } else if (std::isdigit(static_cast<unsigned char>(s[i])) && group < 3) {
      ++group;
    } else {
      return false;
    }
  }
  return group > 0;
}

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

struct Finished {
  int exitCode = -1;
  std::vector<std::string> outLines;
  std::string err;
};

// Runs a command line through the shell with both output streams captured.
Finished run(const std::string& commandLine, const TempDir& scratch) {
  const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  const std::string full = commandLine + " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(full.c_str());
  Finished f;
  if (WIFEXITED(status)) f.exitCode = WEXITSTATUS(status);
  std::istringstream lines(readFile(out));
  for (std::string line; std::getline(lines, line);) f.outLines.push_back(line);
  f.err = readFile(err);
  return f;
}

std::string kebankBatch(const fs::path& home, const fs::path& pdf, const std::string& rest) {
  return std::string("'") + KEBANK_PROGRAM + "' --batch --home '" + home.string() + "' --pdf '" + pdf.string() +
         "' " + rest;
}

// Whitespace runs made one blank, so that a value is found however the
// text extraction spaced or broke the printed lines.
std::string squeezed(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

std::string pdfText(const fs::path& pdf, const TempDir& scratch) {
  const fs::path txt = scratch / "pdf.txt";
  const std::string cmd = "pdftotext -enc UTF-8 '" + pdf.string() + "' '" + txt.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return squeezed(readFile(txt));
}

std::vector<fs::path> bankFiles(const fs::path& home) {
  std::vector<fs::path> files;
  if (!fs::exists(home / "bank")) return files;
  for (const auto& e : fs::directory_iterator(home / "bank"))
    if (e.path().extension() == ".DBF") files.push_back(e.path());
  return files;
}

// Live records of a table, read with the module's own table engine; each
// record gives the stored text of `field`, trailing blanks cut.
std::vector<std::string> liveValues(const fs::path& table, const char* field) {
  auto c = xbase::Cursor::open(table.string(), xbase::OpenMode::ReadOnly);
  std::vector<std::string> values;
  for (c->goTop(); !c->eof(); c->skip()) values.push_back(c->fieldString(field));
  return values;
}

class KebankJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_ / "kelta";
    const std::string demoCommand =
        std::string("'") + KEBANK_DEMO_PROGRAM + "' '" + home_.string() + "' --employees 6 --year 2024";
    const Finished demo = run(demoCommand, scratch_);
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    // Every employee of this small demo is on the staff with an account and
    // a card, so each job lists all of them.
    const std::vector<std::string> leaving = liveValues(home_ / "FIRMA/work/YEAR2024/SPIS.DBF", "DATA_OUT");
    for (const std::string& d : leaving) employees_ += d.empty() ? 1 : 0;
    ASSERT_GT(employees_, 0u);
  }

  TempDir scratch_;
  fs::path home_;
  size_t employees_ = 0;
};

TEST_F(KebankJobs, EachJobPrintsItsFilesAndTheyAreWholeAndAgreeWithTheReport) {
  struct Job {
    const char* mode;
    const char* field;  // a bank file field whose value the report prints
  };
  const Job jobs[] = {{"REESTR_BANK", "SBK_NUM"}, {"OPEN_BANK", "PASNOM"}, {"REMAKE_BANK", "ACCOUNT"}};
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.mode);
    const fs::path pdf = scratch_ / (std::string(job.mode) + ".pdf");
    const Finished f = run(kebankBatch(home_, pdf, job.mode), scratch_);
    ASSERT_EQ(f.exitCode, 0) << f.err;
    // The check's findings come first, one tab-separated line each (the
    // demo's long addresses do not fit the opening list's fields). The bank
    // file is made while the run is on; the report's path follows, and the
    // summary of the file is last.
    std::vector<std::string> lines;
    for (const std::string& line : f.outLines)
      if (line.find('\t') == std::string::npos) lines.push_back(line);
      else EXPECT_EQ(line.rfind("TEXT_CUT\t", 0), 0u) << line;
    ASSERT_EQ(lines.size(), 3u) << f.err;
    const fs::path bank = lines[0];
    EXPECT_EQ(bank.parent_path(), home_ / "bank");
    EXPECT_EQ(bank.extension(), ".DBF");
    EXPECT_EQ(lines[1], pdf.string());
    EXPECT_EQ(lines[2].rfind("Файл для банка сформирован: " + bank.string() + "; записей: " +
                                      std::to_string(employees_),
                                  0),
              0u)
        << lines[2];

    ASSERT_TRUE(fs::is_regular_file(pdf));
    EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
    ASSERT_TRUE(fs::is_regular_file(bank));
    if (std::string(job.mode) == "REESTR_BANK") {
      // The summary's amounts read as the register prints them: thousands
      // grouped by a blank, a decimal comma; the sum is the file's.
      const std::string sumLabel = "; сумма: ", writsLabel = "; удержано по исполнительным листам: ";
      const size_t sumAt = lines[2].find(sumLabel), writsAt = lines[2].find(writsLabel);
      ASSERT_NE(sumAt, std::string::npos) << lines[2];
      ASSERT_NE(writsAt, std::string::npos) << lines[2];
      const std::string sum = lines[2].substr(sumAt + sumLabel.size(), writsAt - sumAt - sumLabel.size());
      const size_t writsFrom = writsAt + writsLabel.size();
      const std::string writs = lines[2].substr(writsFrom, lines[2].find(';', writsFrom) - writsFrom);
      EXPECT_TRUE(groupedMoney(writs)) << writs;
      int64_t kopecks = 0;
      for (const std::string& v : liveValues(bank, "SBK_SUM")) {
        const size_t dot = v.find('.');
        ASSERT_NE(dot, std::string::npos) << v;
        kopecks += std::stoll(v.substr(0, dot)) * 100 + std::stoll(v.substr(dot + 1));
      }
      std::string digits = std::to_string(kopecks / 100), grouped;
      for (size_t i = 0; i < digits.size(); ++i)
        grouped += (i > 0 && (digits.size() - i) % 3 == 0 ? " " : "") + digits.substr(i, 1);
      EXPECT_EQ(sum, grouped + "," + (kopecks % 100 < 10 ? "0" : "") + std::to_string(kopecks % 100));
      EXPECT_GE(kopecks, 100000 * 100) << "a sum large enough to show its grouping";
    }
    const std::vector<std::string> values = liveValues(bank, job.field);
    EXPECT_EQ(values.size(), employees_);
    const std::string printed = pdfText(pdf, scratch_);
    for (const std::string& v : values) {
      ASSERT_FALSE(v.empty());
      EXPECT_NE(printed.find(squeezed(v)), std::string::npos) << job.field << " " << v << " is not in the report";
    }
  }
}

// Without the bank file the run stores no conditions and says so.
TEST_F(KebankJobs, NoFileMakesOnlyTheReport) {
  const fs::path pdf = scratch_ / "register.pdf";
  const std::string settings = readFile(home_ / "FIRMA" / "KELTA.INI");
  const Finished f = run(kebankBatch(home_, pdf, "--no-file REESTR_BANK"), scratch_);
  ASSERT_EQ(f.exitCode, 0) << f.err;
  EXPECT_EQ(f.outLines, std::vector<std::string>{pdf.string()});
  EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_TRUE(bankFiles(home_).empty());
  EXPECT_EQ(readFile(home_ / "FIRMA" / "KELTA.INI"), settings);
  EXPECT_NE(f.err.find("Файл для банка не создан, условия не сохранены.\n"), std::string::npos) << f.err;
}

// The caller's record number names nobody: a script is told which number
// and how many records the employee table has, with the usage exit code, and
// nothing is printed, written or stored.
TEST_F(KebankJobs, RecordNumberOutsideTheEmployeeTableIsAUsageError) {
  const fs::path spis = home_ / "FIRMA/work/YEAR2024/SPIS.DBF";
  const uint32_t records = xbase::Cursor::open(spis.string(), xbase::OpenMode::ReadOnly)->recCount();
  const std::string settings = readFile(home_ / "FIRMA/KELTA.INI");
  for (const std::string& number : {std::string("-5"), std::to_string(records + 1), std::string("250")}) {
    SCOPED_TRACE(number);
    const fs::path pdf = scratch_ / "register.pdf";
    const Finished f = run(kebankBatch(home_, pdf, "REESTR_BANK " + number), scratch_);
    EXPECT_EQ(f.exitCode, 2) << f.err;
    EXPECT_NE(f.err.find("Номер записи сотрудника " + number + " вне таблицы сотрудников SPIS.DBF (записей в ней: " +
                         std::to_string(records) + ")"),
              std::string::npos)
        << f.err;
    EXPECT_TRUE(f.outLines.empty());
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_TRUE(bankFiles(home_).empty());
    EXPECT_EQ(readFile(home_ / "FIRMA/KELTA.INI"), settings);
  }
  // The last record is the caller's as ever.
  const Finished last = run(kebankBatch(home_, scratch_ / "last.pdf", "--no-file REESTR_BANK " +
                                                                       std::to_string(records)),
                            scratch_);
  EXPECT_EQ(last.exitCode, 0) << last.err;
}

}  // namespace
}  // namespace kebank
