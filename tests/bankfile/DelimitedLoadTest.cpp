// The delimited load against reference loads made by an independent
// Clipper-compatible engine: the tables must match byte for byte, apart from
// the header's date bytes and the cells where the module's rule differs (an
// empty value leaves a number or logical field blank; that engine stores 0/F).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <set>
#include <utility>

#include "bankfile/BankFile.h"
#include "bankfile/DelimitedLoad.h"
#include "platform/os/Errors.h"
#include "platform/xbase/DbfWriter.h"
#include "../tables/TestInstall.h"

namespace kebank::bankfile {
namespace {

using testing::fixturePath;
using testing::readFile;

struct Layout {
  std::vector<size_t> offset;  // of each field in a record (after the flag byte)
  size_t headerLength = 0, recordLength = 0;
};

Layout layoutOf(const std::string& dbf, size_t fieldCount) {
  Layout l;
  l.headerLength = uint8_t(dbf[8]) | (uint8_t(dbf[9]) << 8);
  l.recordLength = uint8_t(dbf[10]) | (uint8_t(dbf[11]) << 8);
  size_t off = 1;
  for (size_t i = 0; i < fieldCount; ++i) {
    l.offset.push_back(off);
    off += uint8_t(dbf[32 + 32 * i + 16]);
  }
  return l;
}

std::string load(const std::string& source, const std::vector<xbase::FieldDef>& fields, const testing::TempDir& dir) {
  const auto out = dir.path() / "out.dbf";
  auto w = xbase::DbfWriter::create(out.string(), fields, xbase::HeaderDate{2025, 6, 30});
  appendDelimitedFile(fixturePath("pdv/" + source).string(), *w);
  w->close();
  return readFile(out);
}

// Compares the load of source with the reference table, blanking in the
// reference the cells (record, field), both 1-based / 0-based, listed in blanks.
void expectLoadMatches(const std::string& source, const std::string& reference,
                       const std::vector<xbase::FieldDef>& fields, const std::set<std::pair<int, int>>& blanks) {
  testing::TempDir dir;
  const std::string got = load(source, fields, dir);
  std::string want = readFile(fixturePath("pdv/" + reference));
  ASSERT_GT(want.size(), 32u);
  const Layout l = layoutOf(want, fields.size());
  for (auto [rec, field] : blanks) {
    const size_t at = l.headerLength + size_t(rec - 1) * l.recordLength + l.offset[size_t(field)];
    want.replace(at, fields[size_t(field)].width, std::string(fields[size_t(field)].width, ' '));
  }
  ASSERT_EQ(got.size(), want.size()) << reference;
  // Header bytes 1-3 hold the date of the last update.
  for (size_t i = 1; i <= 3; ++i) want[i] = got[i];
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      const size_t rec = i < l.headerLength ? 0 : (i - l.headerLength) / l.recordLength + 1;
      FAIL() << reference << ": first difference at byte " << i << " (record " << rec << ")";
    }
  }
}

TEST(DelimitedLoad, RegisterLinesMatchTheReferenceLoad) {
  expectLoadMatches("pdv_register.txt", "register.dbf", RegisterLayout(), {});
  expectLoadMatches("pdv_register.txt", "register_zure.dbf", RegisterLayout(), {});
}

TEST(DelimitedLoad, ReissueLinesWithTheirFinalCommaMatchTheReferenceLoad) {
  expectLoadMatches("pdv_reissue.txt", "reissue.dbf", ReissueLayout(), {});
}

TEST(DelimitedLoad, OpeningLinesMatchTheReferenceLoadWithFamilyLeftBlank) {
  std::set<std::pair<int, int>> family;  // FAMILY (field 9) is empty in every line
  for (int r = 1; r <= 13; ++r) family.insert({r, 9});
  expectLoadMatches("pdv_opening.txt", "opening.dbf", OpeningLayout(), family);
  expectLoadMatches("pdv_opening.txt", "opening_zure.dbf", OpeningLayout(), family);
}

TEST(DelimitedLoad, OddCasesMatchTheReferenceLoad) {
  const std::vector<xbase::FieldDef> odd = {{"T1", 'C', 6, 0}, {"N1", 'N', 10, 2}, {"D1", 'D', 8, 0},
                                            {"L1", 'L', 1, 0}, {"N2", 'N', 6, 0},  {"T2", 'C', 20, 0}};
  // Record 17 is ",,,,," and record 24 "R2" with empty N1, L1 and N2.
  expectLoadMatches("pdv_odd.txt", "odd.dbf", odd, {{17, 1}, {17, 3}, {17, 4}, {24, 1}, {24, 3}, {24, 4}});
}

TEST(DelimitedLoad, ValueRules) {
  const std::vector<xbase::FieldDef> f = {{"T", 'C', 5, 0}, {"N", 'N', 8, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}};
  struct Case {
    const char* line;
    std::vector<std::string> want;
  } cases[] = {
      {R"("a,b",1.005,"20240229",y)", {"a,b", "    1.01", "20240229", "T"}},
      {R"("x",,"",)", {"x", "", "", ""}},
      {R"("x",-0.001,"20230229",N)", {"x", "    0.00", "", "F"}},
      {R"(plain,12345678,"",T)", {"plain", "********", "", "T"}},
      {R"("unterminated)", {"unterminated", "", "", ""}},
      {"", {"", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(delimitedRecord(c.line, f), c.want) << c.line;
}

TEST(DelimitedLoad, LineEndsAndCtrlZ) {
  testing::TempDir dir;
  const auto p = dir.path() / "in.txt";
  testing::writeFile(p, std::string("a\r\nb\nc\rd\x1A" "e\r\n\r\n\x1A"));
  std::vector<std::string> lines;
  forEachDelimitedLine(p.string(), [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "de", ""}));
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(DelimitedLoad, MissingLinkedOrFifoSourceIsAnError) {
  EXPECT_THROW(forEachDelimitedLine("/nonexistent/dir/pdv.txt", [](std::string_view) {}), std::exception);
  // A link planted as pdv.txt is not read through, and a FIFO is refused at
  // once instead of being waited on.
  testing::TempDir dir;
  testing::writeFile(dir.path() / "SPIS.DBF", "\"secret\"\r\n");
  std::filesystem::create_symlink(dir.path() / "SPIS.DBF", dir.path() / "pdv.txt");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.txt").c_str(), 0644), 0);
  for (const char* name : {"pdv.txt", "fifo.txt"}) {
    size_t lines = 0;
    try {
      forEachDelimitedLine((dir.path() / name).string(), [&](std::string_view) { ++lines; });
      FAIL() << name << " was read";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_EQ(lines, 0u);
  }
}
#endif

}  // namespace
}  // namespace kebank::bankfile
