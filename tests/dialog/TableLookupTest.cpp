// The dialog over the payroll table set: lookups listing the real tables in
// their index order, the employee table's current record, the department
// expression under the table engine, and ShowConditions in batch mode.
#include <gtest/gtest.h>

#include <fstream>

#include "common/ModuleContext.h"
#include "dialog/LookupModel.h"
#include "dialog/LookupSource.h"
#include "dialog/ShowConditions.h"
#include "dialog/ConditionsModel.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/xbase/Cursor.h"
#include "tables/PayrollTables.h"
#include "tables/TestInstall.h"

namespace kebank::dialog {
namespace {

using namespace kebank::testing;
using text::w;

// Reads whitespace-separated record numbers from a fixture. A missing file gives an empty vector,
// since the stream fails before the first read.
std::vector<uint32_t> expectedOrder(const std::string& name) {
  std::ifstream in(fixturePath("expected/" + name));
  std::vector<uint32_t> out;
  for (uint32_t r; in >> r;) out.push_back(r);
  return out;
}

struct TableSet {
  // The fixtures are copied into the work, year and kladr directories before
  // PayrollTables::create, so the set is built over files already in place.
  TableSet() {
    in.copyFixture("SHOP.DBF", in.firmDir("work"));
    in.copyFixture("SHOP.NTX", in.firmDir("work"));
    in.copyFixture("SPR_YDER.DBF", in.firmDir("work"));
    in.copyFixture("SPIS.DBF", in.yearDir());
    for (const char* n : {"spis_fio.ntx", "spis_otf.ntx", "spis_uni.ntx"}) in.copyFixture(n, in.yearDir());
    in.copyFixture("BIK.DBF", in.exe / "kladr");
    in.copyFixture("BIK.NTX", in.exe / "kladr");
    set = tables::PayrollTables::create(*in.env);
  }
  Installation in;
  // Declared after in, so the table set is destroyed before the installation.
  std::unique_ptr<tables::PayrollTables> set;
};

TEST(TableLookup, DepartmentsAreListedInIndexOrderWithoutDeletedRecords) {
  TableSet t;
  t.set->shopTable().open();
  auto src = makeTableLookupSource(t.set->shopTable(), shopLookupFields());
  LookupModel model(*src);
  while (model.canFetchMore({})) model.fetchMore({});
  // All rows, fetched until canFetchMore refuses, must match the SHOP.NTX order exactly; deleted
  // records therefore may not appear.
  std::vector<uint32_t> listed;
  for (int i = 0; i < model.rowCount(); ++i) listed.push_back(model.rowAt(i).recNo);
  EXPECT_EQ(listed, expectedOrder("SHOP.NTX.order.txt"));

  const LookupRow& first = model.rowAt(0);
  // Trailing spaces check that find matches a key whatever its padding.
  auto found = src->find(first.key + "   ");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->recNo, first.recNo);
  EXPECT_EQ(found->columns.at(1), first.columns.at(1));
  EXPECT_FALSE(src->find("NO-SUCH").has_value());
}

TEST(TableLookup, EmployeeListLeavesTheCurrentRecordAndAPickMovesIt) {
  TableSet t;
  tables::Table& spis = t.set->spisTable();
  spis.open();
  // The cursor is placed first so the test can show that listing reads the table without moving
  // it.
  spis.cursor().goTo(1234);
  auto src = makeTableLookupSource(spis, spisLookupFields());
  LookupModel model(*src);
  // Filtering on a lower-case Cyrillic letter; a single fetch must yield at least one row.
  model.setFilterText(QStringLiteral("а"));
  model.fetchMore({});
  ASSERT_GT(model.rowCount(), 0);
  EXPECT_EQ(spis.cursor().recNo(), 1234u);
  ASSERT_TRUE(src->current().has_value());
  EXPECT_EQ(src->current()->recNo, 1234u);
  EXPECT_EQ(src->current()->key, spis.cursor().fieldString("SURNAME"));

  // The list follows spis_fio.ntx (UPPER(SURNAME+NAME+PATRON) in code page
  // 866): the padded, upper-cased surnames never go down.
  auto indexed = [](const std::string& surname) {
    // In code page 866, а..п are 0xA0..0xAF and р..я 0xE0..0xEF, with capitals at 0x80..0x8F and
    // 0x90..0x9F. So 0xA0 becomes 0x80, 0xE0 becomes 0x90, and ASCII letters lose 32.
    std::string k = text::cp1251ToCp866(padCode(surname, 25));
    for (char& ch : k) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
      else if (c >= 0xA0 && c <= 0xAF) ch = static_cast<char>(c - 0x20);
      else if (c >= 0xE0 && c <= 0xEF) ch = static_cast<char>(c - 0x50);
    }
    return k;
  };
  // Only surnames are compared, a prefix of the index key, so each must be no less than the one
  // before.
  for (int i = 1; i < model.rowCount(); ++i)
    EXPECT_LE(indexed(model.rowAt(i - 1).key), indexed(model.rowAt(i).key)) << i;

  // Unlike listing, moveTo must move the table's own cursor.
  const uint32_t picked = model.rowAt(model.rowCount() - 1).recNo;
  src->moveTo(picked);
  EXPECT_EQ(spis.cursor().recNo(), picked);
}

// The list opens on the record shown even deep in the index order, reading
// the rows around it (found through the index) and not the rows before it.
TEST(TableLookup, EmployeeListOpensOnTheShownRecordFarDownTheIndexAndGrowsUpwards) {
  TableSet t;
  tables::Table& spis = t.set->spisTable();
  spis.open();
  const std::vector<uint32_t> order = expectedOrder("spis_fio.ntx.order.txt");
  // More than five chunks, so a record near the end lies beyond any first chunk.
  ASSERT_GT(order.size(), 5u * LookupModel::kChunkRows);
  const size_t at = order.size() - LookupModel::kChunkRows / 2;  // near the end: beyond any first chunk
  const uint32_t shown = order[at];
  spis.cursor().goTo(1234);
  auto src = makeTableLookupSource(spis, spisLookupFields());
  LookupModel model(*src);
  // openAt loads kChunkRows rows above the shown record and everything below it. With N records,
  // at = N - kChunkRows/2, so only kChunkRows/2 rows run from it to the end, and nothing remains
  // to fetch below.
  ASSERT_TRUE(model.openAt(shown));
  EXPECT_EQ(spis.cursor().recNo(), 1234u) << "the list does not move the employee table";
  const int row = model.rowOfRecNo(shown);
  ASSERT_EQ(row, LookupModel::kChunkRows);  // a chunk above it, the rest of the table below
  EXPECT_FALSE(model.canFetchMore({}));
  // Pairs the rows listed with as many entries of the index order starting at from. They compare
  // equal only if the model holds one contiguous run of that order.
  auto slice = [&](size_t from) {
    std::vector<uint32_t> listed;
    for (int i = 0; i < model.rowCount(); ++i) listed.push_back(model.rowAt(i).recNo);
    return std::make_pair(listed, std::vector<uint32_t>(order.begin() + from, order.begin() + from + listed.size()));
  };
  auto [listed, expected] = slice(at - LookupModel::kChunkRows);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(listed.back(), order.back());

  // Scrolling up reads the rows above, in order, to the first record.
  while (model.canFetchBefore()) ASSERT_GT(model.fetchBefore(), 0);
  auto [all, whole] = slice(0);
  EXPECT_EQ(all, whole);
  // After rows are inserted above, rowOfRecNo must still locate the shown record.
  EXPECT_EQ(model.rowAt(model.rowOfRecNo(shown)).recNo, shown);

  // A record the table does not show (deleted) opens the list at the top.
  const std::vector<uint32_t> deleted = expectedOrder("SPIS.deleted.txt");
  // Checked only when the fixture lists a deleted record.
  if (!deleted.empty()) {
    EXPECT_FALSE(src->rowAt(deleted.front()).has_value());
    EXPECT_FALSE(model.openAt(deleted.front()));
  }
}

TEST(TableLookup, ClosedKindsTableListsAndFindsNothing) {
  TableSet t;
  auto src = makeTableLookupSource(t.set->sprYderTable(), kindLookupFields());
  // The kinds table is not opened yet. Opening it later makes the same source usable without
  // rebuilding it.
  EXPECT_FALSE(src->available());
  EXPECT_FALSE(src->find("X").has_value());
  t.set->sprYderTable().open();
  EXPECT_TRUE(src->available());
  LookupModel model(*src);
  model.fetchMore({});
  EXPECT_GT(model.rowCount(), 0);
}

// The department expression selects exactly the employees of that code under
// the table engine, whatever quotes the code holds.
TEST(DepartmentExpression, SelectsExactlyTheDepartmentForHostileCodes) {
  Installation in;
  const fs::path path = in.exe / "DEPT.DBF";
  // The codes mix both quote kinds and brackets, and "03" appears twice, so its expected count is
  // 2.
  const std::vector<std::string> codes = {"03", "A\"B", "A\"B'C", "\"']+\"x", "\".OR.1=1", "'", "]", "[", "03"};
  std::vector<Row> rows;
  for (const std::string& c : codes) rows.push_back({{"SHOP", c}, {"SURNAME", w("Сотрудник")}});
  writeTable(path, {{"SHOP", 'C', 8, 0}, {"SURNAME", 'C', 25, 0}}, rows);
  auto cur = xbase::Cursor::open(path.string());
  cur->setTranslate(true);
  for (const std::string& code : codes) {
    // Padded to the field width of 8 before the expression is built.
    const std::string expr = shopFilterExpression(padCode(code, 8));
    cur->setFilter(expr);
    uint32_t expected = 0;
    // Counts the codes equal to this one: the number of records the filter must pass.
    for (const std::string& c : codes) expected += c == code ? 1 : 0;
    EXPECT_EQ(cur->count(), expected) << expr;
    for (cur->goTop(); !cur->eof(); cur->skip(1)) EXPECT_EQ(cur->fieldString("SHOP"), code) << expr;
  }
}

TEST(ShowConditions, BatchConfirmsOverTheTableSetAndClosesTheBikTable) {
  TableSet t;
  for (auto id : {tables::TableId::Spis, tables::TableId::Shop, tables::TableId::SprYder}) t.set->table(id).open();
  t.set->spisTable().cursor().goTo(17);
  const std::string surname = t.set->spisTable().cursor().fieldString("SURNAME");
  // The settings are written before ShowConditions is called with 0. It must store a filter naming
  // the current record.
  writeFile(t.in.exe / "FIRMA" / "KELTA.INI", "[Main]\r\niFilSpis=2\r\n[Bank]\r\niFilBik=1\r\nsBikMan=NONE\r\n");
  ui::ScriptedUi ui;
  ModuleContext ctx;
  ctx.env = t.in.env.get();
  ctx.ui = &ui;
  ctx.payrollTables = t.set.get();
  EXPECT_TRUE(ShowConditions(ctx, 0));
  // Afterwards the BIK table is closed, and the only text shown is that no bank is chosen.
  EXPECT_FALSE(t.set->bikTable().active());
  EXPECT_EQ(ui.texts(), std::vector<std::string>{w("Банк не выбран")});
  // The filter saved names record 17, and the employee cursor stays on it with the same surname.
  EXPECT_EQ(ctx.env->iniFirm.readString("Main", "sFilSpis", ""), "RECNO() = 17");
  EXPECT_EQ(t.set->spisTable().cursor().recNo(), 17u);
  EXPECT_EQ(t.set->spisTable().cursor().fieldString("SURNAME"), surname);
}

TEST(ShowConditions, MissingBikTableIsTheEnginesErrorAndWritesNothing) {
  TableSet t;
  // With BIK.DBF removed, the call with 1 throws instead of writing settings, so KELTA.INI is
  // never created.
  fs::remove(t.in.exe / "kladr" / "BIK.DBF");
  ui::ScriptedUi ui;
  ModuleContext ctx;
  ctx.env = t.in.env.get();
  ctx.ui = &ui;
  ctx.payrollTables = t.set.get();
  EXPECT_THROW(ShowConditions(ctx, 1), std::exception);
  EXPECT_FALSE(fs::exists(t.in.exe / "FIRMA" / "KELTA.INI"));
}

}  // namespace
}  // namespace kebank::dialog
