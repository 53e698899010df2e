// Lookup lists read their table on demand and filter as they read.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "DialogTestSupport.h"
#include "QtTestApp.h"
#include "dialog/LookupCombo.h"
#include "dialog/LookupModel.h"

namespace kebank::dialog {
namespace {

using namespace testing;
using text::w;

// 100,000 employees, every 1000th named Петров, in listing order.
MemoryLookupSource bigStaff() {
  std::vector<LookupRow> rows;
  rows.reserve(100000);
  for (uint32_t i = 1; i <= 100000; ++i) {
    const std::string surname = i % 1000 == 0 ? w("Петров") : w("Сотрудник") + std::to_string(i);
    rows.push_back({i, surname, {surname, w("Имя"), w("Отчество"), std::to_string(i)}});
  }
  return MemoryLookupSource(spisLookupFields(), std::move(rows));
}

TEST(LookupModel, ReadsOneChunkAtATimeAndContinuesWhereItStopped) {
  MemoryLookupSource staff = bigStaff();
  LookupModel model(staff);
  EXPECT_EQ(model.rowCount(), 0);
  ASSERT_TRUE(model.canFetchMore({}));
  model.fetchMore({});
  EXPECT_EQ(model.rowCount(), LookupModel::kChunkRows);
  EXPECT_EQ(staff.rowsLookedAt(), LookupModel::kChunkRows);
  model.fetchMore({});
  ASSERT_EQ(model.rowCount(), 2 * LookupModel::kChunkRows);
  for (int i = 0; i < model.rowCount(); ++i) ASSERT_EQ(model.rowAt(i).recNo, static_cast<uint32_t>(i + 1));
  EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("1"));
  EXPECT_EQ(model.columnCount(), 4);
}

TEST(LookupModel, FilterKeepsMatchingRowsAnyCaseAndStopsAtTheEnd) {
  MemoryLookupSource staff = bigStaff();
  LookupModel model(staff);
  model.setFilterText(QStringLiteral("пЕТРОВ"));
  model.fetchMore({});
  ASSERT_EQ(model.rowCount(), 100);  // fewer than a chunk: the whole table was read
  EXPECT_FALSE(model.canFetchMore({}));
  for (int i = 0; i < model.rowCount(); ++i) EXPECT_EQ(model.rowAt(i).recNo % 1000, 0u);

  model.setFilterText(QStringLiteral("нет такого"));
  model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.canFetchMore({}));

  model.setFilterText(QString());  // cleared: the list starts again
  EXPECT_TRUE(model.canFetchMore({}));
}

TEST(LookupModel, ClosedTableListsNothing) {
  MemoryLookupSource staff = bigStaff();
  staff.setAvailable(false);
  LookupModel model(staff);
  model.reset();
  EXPECT_FALSE(model.canFetchMore({}));
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(LookupCombo, OpeningTheListOfABigFirmReadsOneChunkAndTypingPicksALine) {
  qtApp();
  MemoryLookupSource staff = bigStaff();
  LookupCombo box(staff, 400);
  box.resize(200, 24);
  box.show();
  box.showPopup();
  ASSERT_TRUE(box.popupVisible());
  EXPECT_GE(box.popup()->width(), 400);
  EXPECT_LE(staff.rowsLookedAt(), 2 * LookupModel::kChunkRows);

  QSignalSpy picked(&box, &LookupCombo::picked);
  box.applyFilter(QStringLiteral("петров"));
  QTest::keyClick(box.popup()->filter(), Qt::Key_Down);
  QTest::keyClick(box.popup()->filter(), Qt::Key_Return);
  ASSERT_EQ(picked.count(), 1);
  const auto row = picked.at(0).at(0).value<LookupRow>();
  EXPECT_EQ(row.recNo, 2000u);
  EXPECT_FALSE(box.popupVisible());
}

TEST(LookupCombo, ADisabledBoxOpensNoList) {
  qtApp();
  DialogWorld world;
  LookupCombo box(world.shop, 400);
  box.setEnabled(false);
  box.showPopup();
  EXPECT_FALSE(box.popupVisible());
}

}  // namespace
}  // namespace kebank::dialog
