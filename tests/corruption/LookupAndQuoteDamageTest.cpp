// What the module must work through rather than pay wrongly:
// - a lookup table (EXT_SPIS.DBF, ANK.DBF) whose index file is missing is
//   read through an index built in memory: the bank file is the one the
//   index file gives, the user is warned once, and nothing is written into
//   the payroll program's directories;
// - texts with characters that the conversion to code page 866 turns into a
//   double quote (guillemets, low and curly quotes) leave every other field
//   of every record of the bank file in its place. The tables are in 866 and
//   cannot hold such characters; they come from the settings (the
//   accountant's phone, the organisation code) and the payroll library.
#include <set>

#include "CorruptionSupport.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"

namespace kebank::corruption {
namespace {

using LookupAndQuoteDamage = Corruption;

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A bank file's records: the field names, then each record's stored bytes.
struct BankRecords {
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;
};
BankRecords readBank(const std::string& bytes, const fs::path& scratch) {
  writeBytes(scratch, bytes);
  auto c = xbase::Cursor::open(scratch.string());
  BankRecords r;
  for (const auto& f : c->fields()) r.fields.push_back(f.name);
  for (c->goTop(); !c->eof(); c->skip(1)) {
    auto& row = r.rows.emplace_back();
    for (const auto& f : r.fields) row.push_back(c->fieldRaw(f));
  }
  return r;
}

// Every field but the one named is as in the undamaged file, in every record.
void expectInPlace(const BankRecords& got, const BankRecords& want, const std::string& changedField) {
  ASSERT_EQ(got.fields, want.fields);
  ASSERT_EQ(got.rows.size(), want.rows.size());
  ASSERT_FALSE(want.rows.empty());
  for (size_t k = 0; k < want.rows.size(); ++k)
    for (size_t i = 0; i < want.fields.size(); ++i) {
      if (want.fields[i] == changedField) continue;
      EXPECT_EQ(got.rows[k][i], want.rows[k][i]) << "record " << k + 1 << ", field " << want.fields[i];
    }
}

// Replaces the one occurrence of a settings line in the firm's KELTA.INI.
void changeSetting(const fs::path& home, const std::string& line, const std::string& replacement) {
  edit(home / "FIRMA" / "KELTA.INI", [&](std::string& s) {
    const size_t at = s.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    s.replace(at, line.size(), replacement);
  });
}

TEST_F(LookupAndQuoteDamage, AMissingLookupIndexGivesTheUndamagedBankFileWithOneWarning) {
  const struct {
    std::string dir;
    const char* index;
    int job;
  } cases[] = {{kYear, "ext_spis.ntx", 0}, {kAnk, "ank.ntx", 1}, {kYear, "ext_spis.ntx", 1}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.index) + " missing, " + mode(c.job));
    ASSERT_EQ(pristine_[c.job].code, 0) << pristine_[c.job].err;
    const fs::path home = copy("missing" + std::to_string(n++));
    fs::remove(home / c.dir / c.index);
    const std::set<std::string> before = filesIn(home / c.dir);
    const ModuleRun r = runModule(home, mode(c.job));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.bank == pristine_[c.job].bank) << "the bank file differs from the one the index gives";
    EXPECT_EQ(occurrences(r.err, c.index), 1u) << r.err;
    EXPECT_NE(r.err.find(text::cp1251ToUtf8(text::w("построенному в памяти"))), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(home / c.dir), before) << "a file was written into the payroll program's directory";
  }
}

TEST_F(LookupAndQuoteDamage, QuotesThatAppearOnlyIn866KeepTheOpeningFieldsInPlace) {
  ASSERT_EQ(pristine_[1].code, 0) << pristine_[1].err;
  const fs::path home = copy("phone");
  // Guillemets around the number and a comma after them: in 866 they are
  // double quotes, and the comma would start a field of its own.
  changeSetting(home, "sTelBuh=(495) 921-23-45", "sTelBuh=" + text::w("«(495) 921-23-45», доб. 12"));
  const ModuleRun r = runModule(home, mode(1));
  ASSERT_EQ(r.code, 0) << r.err;
  const BankRecords got = readBank(r.bank, home / "got.dbf");
  expectInPlace(got, readBank(pristine_[1].bank, home / "want.dbf"), "JOBPHONE");
  // The phone itself, cut to its 20 characters: the guillemets became apostrophes.
  const std::string phone = text::cp1251ToCp866(text::w("'(495) 921-23-45', доб. 12").substr(0, 20));
  for (const auto& row : got.rows) EXPECT_EQ(row[11], phone);
}

TEST_F(LookupAndQuoteDamage, QuotesThatAppearOnlyIn866AroundABareValueAreDropped) {
  ASSERT_EQ(pristine_[0].code, 0) << pristine_[0].err;
  const fs::path home = copy("code");
  // A low quote before the organisation code, its closing one lost: in 866
  // it would open a quoted value that swallows every field after it.
  changeSetting(home, "sKodFirm=5042", "sKodFirm=" + text::w("„5042"));
  const ModuleRun r = runModule(home, mode(0));
  ASSERT_EQ(r.code, 0) << r.err;
  expectInPlace(readBank(r.bank, home / "got.dbf"), readBank(pristine_[0].bank, home / "want.dbf"), "");
}

}  // namespace
}  // namespace kebank::corruption
