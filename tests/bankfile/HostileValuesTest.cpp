// Stored and typed values that hold the characters the delimited line and
// its load treat specially, through the real employee pass, conversion and
// load of all three jobs: one record per employee, every field in its place.
#include <gtest/gtest.h>

#include "bankfile/BankFile.h"
#include "platform/text/CodePage.h"
#include "BankInstall.h"

namespace kebank::bankfile {
namespace {

using testing::BankInstall;
using testing::Row;
using text::w;
namespace fs = std::filesystem;

// The entries hold a quote, a comma, CR, LF, CRLF, Ctrl-Z and NUL, alone or together; the two
// std::string constructors with an explicit length are needed so that the embedded NUL is kept and
// does not end the literal early.
const std::vector<std::string> kHostile = {
    "\"", ",", "\r", "\n", "\r\n", "\x1A", std::string(1, '\0'), "\",\"", std::string("\0\x1A,\"\r", 5),
};

// What a quoted value holds after the load: the quote an apostrophe, the
// line and file ends and NUL a blank, a comma kept.
std::string asText(const std::string& raw) {
  // Maps one character at a time. For example, "\",\"" becomes "','" and the last entry, NUL
  // Ctrl-Z comma quote CR, becomes two blanks, a comma, an apostrophe and a blank.
  std::string r;
  for (char c : raw) r += c == '"' ? '\'' : (c == '\r' || c == '\n' || c == 0x1A || c == '\0') ? ' ' : c;
  return r;
}

// The opening job's address and passport-place fields are expected to hold blanks where the stored
// value had commas, so their expectations pass through this.
std::string commasToBlanks(std::string s) {
  for (char& c : s)
    if (c == ',') c = ' ';
  return s;
}

// Texts lose their trailing blanks when read back.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Trims blanks at both ends and converts the stored CP866 bytes to CP1251, so that the result
// compares directly with w(...) literals.
std::string field(xbase::Cursor& t, const char* name) {
  std::string raw = t.fieldRaw(name);
  while (!raw.empty() && raw.back() == ' ') raw.pop_back();
  while (!raw.empty() && raw.front() == ' ') raw.erase(0, 1);
  return text::cp866ToCp1251(raw);
}

// Builds three row sets that share the key U0..U8, one employee per hostile value. Each value sits
// between fixed letters, so a field boundary that moved shows up as a wrong prefix or suffix.
struct HostileInstall {
  std::vector<Row> spis, ext, ank;
  HostileInstall() {
    for (size_t i = 0; i < kHostile.size(); ++i) {
      const std::string& h = kHostile[i];
      const std::string unic = "U" + std::to_string(i);
      spis.push_back({{"UNIC", unic}, {"SURNAME", w("Ф") + h + "Z"}, {"TAB_N", "1" + h + "2"}, {"PASP", "P" + h},
                      {"REZIDENT", "T"}, {"MAN", "T"}});
      ext.push_back({{"UNIC", unic}, {"BNK_CARD", "4" + h + "9"}, {"BNK_SCHET", "408" + h + "1"}});
      ank.push_back({{"UNIC", unic}, {"FT_ADRESS", "A" + h}, {"INDEX", "1"}, {"PSP_DATE", "20050310"},
                     {"MBD", "M" + h + "D"}});
    }
  }
};

// data is declared before b, so it is built first and b receives finished rows; swapping the two
// members would hand b empty vectors.
class HostileValues : public ::testing::Test {
 protected:
  HostileValues() : data(), b(data.spis, data.ext, data.ank) {
    const fs::path bankDir = b.in.tmp.path() / "bank";
    fs::create_directories(bankDir);
    b.setting("Bank", "sPathBank", bankDir.string());
    // The settings hold quotes and commas too. The tests expect the company code to load as 42 and
    // the phone number as 2',0.
    b.setting("BankZure", "sKodFirm", "00,4\"2");
    b.setting("Firma", "sTelBuh", "2\",0");
    // Record numbers are 1-based. The tests expect 10000 to show as 1.00 and 100 as 0.01; for
    // record 3, 30000 gives 3.00 and 300 gives 0.03.
    for (size_t i = 0; i < kHostile.size(); ++i) {
      const int32_t rec = static_cast<int32_t>(i + 1);
      b.payroll.inHand[rec] = 10000 * rec;
      b.payroll.writs[rec] = 100 * rec;
    }
    // A fixed date keeps the output the same from run to run.
    options.today = dayNumber(2010, 11, 7);
  }
  // Clears any filter so that all nine employees are exported, and checks that there is one record
  // per hostile value before the caller walks the table.
  std::unique_ptr<xbase::Cursor> make(int job) {
    b.spis().setFilter("");
    const BankFileResult r = b.makeBankFile(job, options);
    EXPECT_TRUE(r.made) << text::cp1251ToUtf8(r.reason);
    auto t = xbase::Cursor::open(r.targetPath);
    EXPECT_EQ(t->recCount(), kHostile.size());
    t->goTop();
    return t;
  }
  HostileInstall data;
  BankInstall b;
  BankFileOptions options;
};

TEST_F(HostileValues, RegisterKeepsEveryFieldInPlace) {
  auto t = make(kRegister);
  // The eof test stops a short table from being read past its end; make has already reported the
  // wrong count.
  for (size_t i = 0; i < kHostile.size() && !t->eof(); ++i, t->skip(1)) {
    SCOPED_TRACE(i);
    const std::string h = asText(kHostile[i]);
    EXPECT_EQ(field(*t, "SBK_NUM"), "408" + h + "1");
    EXPECT_EQ(field(*t, "SBK_SUM"), std::to_string(i + 1) + ".00");
    EXPECT_EQ(field(*t, "SBK_FIO"), w("Ф") + h + "Z");
    EXPECT_EQ(field(*t, "SBK_PAS"), rtrim("P" + h));
    EXPECT_EQ(field(*t, "SBK_COR"), "");
    EXPECT_EQ(field(*t, "COMPANY"), "42");
    EXPECT_EQ(field(*t, "TABNOM"), "0");  // not a whole number
    EXPECT_EQ(field(*t, "VZS"), "0.0" + std::to_string(i + 1));
  }
}

TEST_F(HostileValues, OpeningKeepsEveryFieldInPlace) {
  auto t = make(kOpening);
  for (size_t i = 0; i < kHostile.size() && !t->eof(); ++i, t->skip(1)) {
    SCOPED_TRACE(i);
    const std::string h = asText(kHostile[i]);
    EXPECT_EQ(field(*t, "FIO"), w("Ф") + h + "Z");
    EXPECT_EQ(field(*t, "SEX"), w("М"));
    EXPECT_EQ(field(*t, "COMPANY"), "42");
    EXPECT_EQ(field(*t, "CEH"), "0");
    // For every entry the expected tab number is 12: the hostile characters between 1 and 2 do not
    // appear in this job.
    EXPECT_EQ(field(*t, "TABNOM"), "12");
    EXPECT_EQ(field(*t, "JOB"), w("сотрудник"));
    EXPECT_EQ(field(*t, "JOBPHONE"), "2',0");
    EXPECT_EQ(field(*t, "RESIDENT"), "T");
    EXPECT_EQ(field(*t, "RESADDRESS"), rtrim(commasToBlanks("A" + h)));
    EXPECT_EQ(field(*t, "PASNOM"), rtrim("P" + h));
    EXPECT_EQ(field(*t, "PASDAT"), "20050310");
    EXPECT_EQ(field(*t, "PASPLACE"), commasToBlanks("M" + h + "D"));
  }
}

TEST_F(HostileValues, ReissueKeepsEveryFieldInPlace) {
  auto t = make(kReissue);
  for (size_t i = 0; i < kHostile.size() && !t->eof(); ++i, t->skip(1)) {
    SCOPED_TRACE(i);
    const std::string h = asText(kHostile[i]);
    EXPECT_EQ(field(*t, "PAN"), "4" + h + "9");
    EXPECT_EQ(field(*t, "MBR"), "90");
    EXPECT_EQ(field(*t, "REASON"), "5");
    EXPECT_EQ(field(*t, "ACCOUNT"), "408" + h + "1");
  }
}

}  // namespace
}  // namespace kebank::bankfile
