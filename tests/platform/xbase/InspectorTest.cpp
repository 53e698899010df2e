// The index check, and the kebank-dbf inspector run as a program.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/text/CodePage.h"
#include "platform/xbase/NtxVerify.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;

TEST(VerifyIndex, SoundFixtureIndexesPass) {
  // Each pair is a table and an index made from it; verifyIndex returns no problems for any of
  // them.
  for (const auto& [table, ntx] : std::vector<std::pair<std::string, std::string>>{
           {"SPIS.DBF", "spis_fio.ntx"}, {"SPIS.DBF", "spis_fiod.ntx"}, {"SPIS.DBF", "spis_ins.ntx"},
           {"SPR_YDER.DBF", "spr_yder_kod.ntx"}, {"SPR_YDER.DBF", "yder_ved.ntx"}, {"BIK.DBF", "BIK.NTX"}}) {
    const auto r = verifyIndex(fixture(table), fixture(ntx));
    EXPECT_TRUE(r.problems.empty()) << ntx << ": " << r.problems.front();
  }
}

TEST(VerifyIndex, FindsDamage) {
  TempDir dir;
  const std::string good = readFile(fixture("SHOP.NTX"));
  // SHOP.NTX is one page at 1024 holding 19 keys; item 0 is at 1024 + 112.
  const size_t item0 = 1024 + 112, itemSize = 16;
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
    const char* expect;
  } cases[] = {
      {"a key changed", item0 + 8, "99", "is out of order"},
      {"a record number beyond the table", item0 + 4, std::string("\x00\x10\x00\x00", 4), "beyond the table"},
      {"two entries for one record", item0 + itemSize + 4, std::string("\x01\x00\x00\x00", 4), "more than one key"},
      {"a key count that drops keys", 1024, std::string("\x05\x00", 2), "is not in the index"},
      {"a child page out of range", item0, std::string("\x00\x00\x10\x00", 4), "damaged"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::string s = good;
    // replace writes over the same number of bytes, so the file size does not change.
    s.replace(k.at, k.bytes.size(), k.bytes);
    const std::string p = dir.file("shop.ntx");
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
    const auto r = verifyIndex(fixture("SHOP.DBF"), p);
    ASSERT_FALSE(r.problems.empty());
    bool found = false;
    for (const auto& pr : r.problems) found = found || pr.find(k.expect) != std::string::npos;
    EXPECT_TRUE(found) << r.problems.front();
  }
}

#ifndef _WIN32  // the inspector run through the POSIX shell
// code stays -1 when the tool cannot be started or does not exit normally.
struct ToolRun {
  int code = -1;
  std::string out;
};

ToolRun runTool(const std::string& args) {
  // KEBANK_BIN_DIR names the build's binary directory; stderr is dropped, so out holds only what
  // the tool prints to stdout.
  const std::string cmd = std::string(KEBANK_BIN_DIR) + "/kebank-dbf " + args + " 2>/dev/null";
  ToolRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  // Only a normal exit gives the tool's own code; a signal leaves -1.
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Single quotes keep a path with blanks or shell characters as one argument.
std::string q(const std::string& s) { return "'" + s + "'"; }

TEST(Inspector, DumpShowsStoredBytesInUtf8) {
  const ToolRun r = runTool("dump " + q(fixture("pdv/opening.dbf")));
  ASSERT_EQ(r.code, 0);
  std::string want;
  uint32_t n = 0;
  for (const auto& line : readLines(expected("pdv/opening.dump.txt")))
    want += std::to_string(++n) + "\t" + text::cp866ToUtf8(line) + "\n";
  EXPECT_EQ(r.out, want);
}

TEST(Inspector, OrderSeekFilterIndexVerify) {
  EXPECT_EQ(runTool("order " + q(fixture("SPIS.DBF")) + " " + q(fixture("spis_fiod.ntx"))).out,
            readFile(expected("spis_fiod.ntx.order.txt")));
  const auto seeks = readLines(expected("spis_uni.ntx.seek.txt"));
  // Every 60th line of the seek list is tried, keeping the number of tool runs small. A line gives
  // the key in hex, T or F for found, and the record number.
  for (size_t i = 0; i < seeks.size(); i += 60) {
    const auto f = splitTabs(seeks[i]);
    const ToolRun r = runTool("seek " + q(fixture("SPIS.DBF")) + " " + q(fixture("spis_uni.ntx")) + " --hex " + q(f[0]));
    EXPECT_EQ(r.out, f[1] == "T" ? "T " + f[2] + "\n" : "F\n") << f[0];
  }
  std::string want;
  for (uint32_t n : readNumbers(expected("filter-8.txt"))) want += std::to_string(n) + "\n";
  // With an index, filter prints the matching record numbers in index order, which is what
  // filter-8 lists.
  EXPECT_EQ(runTool("filter " + q(fixture("SPIS.DBF")) + " --index " + q(fixture("spis_fio.ntx")) +
                    " 'UPPER(SURNAME) = \"ИВАН\"'").out,
            want);

  TempDir dir;
  // An index the tool builds with --unique must give the same order as the fixture's
  // spr_yder_kod.ntx.
  const ToolRun made = runTool("index " + q(fixture("SPR_YDER.DBF")) + " " + q(dir.file("k.ntx")) + " 'UPPER(KOD_YDER)' --unique");
  EXPECT_EQ(made.code, 0);
  EXPECT_EQ(runTool("order " + q(fixture("SPR_YDER.DBF")) + " " + q(dir.file("k.ntx"))).out,
            readFile(expected("spr_yder_kod.ntx.order.txt")));
  const ToolRun ok = runTool("verify " + q(fixture("SPR_YDER.DBF")) + " " + q(dir.file("k.ntx")));
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out, "ok\n");
  // An index checked against a table it was not made from: its key field
  // is wider there (KOD C9 against C8), so no key can be compared.
  const ToolRun bad = runTool("verify " + q(fixture("BIK.DBF")) + " " + q(fixture("SHOP.NTX")));
  // Exit code 1 marks a finding, as opposed to 2 for bad arguments.
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.out.find("key size 8 in the header, but the key expression gives 9 bytes"), std::string::npos)
      << bad.out;
}

// verify TABLE reports what a run would stop with; with an index, a table
// finding comes first and the index is not looked at.
TEST(Inspector, VerifyTableReportsWhatTheRunRefuses) {
  EXPECT_EQ(runTool("verify " + q(fixture("SPIS.DBF"))).out, "ok\n");
  TempDir dir;
  const std::string cut = dir.file("SHOP.DBF");
  const std::string good = readFile(fixture("SHOP.DBF"));
  // Dropping the last 30 bytes makes the file shorter than its header says.
  std::ofstream(cut, std::ios::binary) << good.substr(0, good.size() - 30);
  // The same message comes with or without an index, because the table is checked first.
  for (const std::string& args : {q(cut), q(cut) + " " + q(fixture("SHOP.NTX"))}) {
    const ToolRun r = runTool("verify " + args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Таблица " + cut +
                         " повреждена: файл короче, чем указано в заголовке. Восстановите её в программе расчёта "
                         "зарплаты или из резервной копии.\n");
  }
}

TEST(Inspector, BadInputGivesAnErrorCode) {
  // Code 2 is for commands the tool cannot parse: nothing given, an unknown word, a missing table,
  // or a hex key that is not hex.
  EXPECT_EQ(runTool("").code, 2);
  EXPECT_EQ(runTool("frobnicate x").code, 2);
  EXPECT_EQ(runTool("info").code, 2);
  EXPECT_EQ(runTool("seek " + q(fixture("SPIS.DBF")) + " " + q(fixture("spis_uni.ntx")) + " --hex XYZ").code, 2);
  // Code 1 is for well-formed commands that fail on their input: a missing table, a bad filter, a
  // missing index.
  EXPECT_EQ(runTool("info /no/such/table.dbf").code, 1);
  EXPECT_EQ(runTool("filter " + q(fixture("SPIS.DBF")) + " 'SHOP ='").code, 1);
  EXPECT_EQ(runTool("order " + q(fixture("SPIS.DBF")) + " /no/such.ntx").code, 1);
}

#endif
}  // namespace
}  // namespace kebank::xbase
