// Lookup lists read their table on demand and filter as they read.
#include <gtest/gtest.h>

#include <functional>

#include <QLineEdit>
#include <QScrollBar>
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

// A lookup box over the big firm, shown on screen.
struct BigFirmBox {
  BigFirmBox() {
    box.resize(200, 24);
    box.show();
  }
  bool appReady = (qtApp(), true);  // the application before any widget
  MemoryLookupSource staff = bigStaff();
  LookupCombo box{staff, 400};
};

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
  BigFirmBox firm;
  MemoryLookupSource& staff = firm.staff;
  LookupCombo& box = firm.box;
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

// The clerk opens the list of a value far down a big table: the list shows
// that line selected, Enter keeps it, and the lines above are there to scroll to.
TEST(LookupCombo, ListOpensOnTheShownValueBeyondTheFirstChunkAndEnterKeepsIt) {
  BigFirmBox firm;
  MemoryLookupSource& staff = firm.staff;
  LookupCombo& box = firm.box;
  box.setDisplayText(QStringLiteral("Сотрудник 54321"), 54321);
  box.showPopup();
  ASSERT_TRUE(box.popupVisible());
  QTableView* view = box.popup()->view();
  ASSERT_TRUE(view->currentIndex().isValid());
  EXPECT_EQ(box.model().rowAt(view->currentIndex().row()).recNo, 54321u);
  EXPECT_LE(staff.rowsLookedAt(), 2 * LookupModel::kChunkRows + 1);

  // Up past the first line held reads the lines before it.
  const int top = box.model().rowCount();
  for (int i = 0; i <= LookupModel::kChunkRows; ++i) QTest::keyClick(box.popup()->filter(), Qt::Key_Up);
  EXPECT_GT(box.model().rowCount(), top);
  EXPECT_EQ(box.model().rowAt(view->currentIndex().row()).recNo, 54321u - LookupModel::kChunkRows - 1);
  // So does the scroll bar brought to the top.
  const int held = box.model().rowCount();
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
  EXPECT_GT(box.model().rowCount(), held);
  for (int i = 1; i < box.model().rowCount(); ++i)
    ASSERT_EQ(box.model().rowAt(i).recNo, box.model().rowAt(i - 1).recNo + 1) << "one stretch of the table";

  // Opened again and confirmed at once: the same employee.
  box.hidePopup();
  box.showPopup();
  QSignalSpy picked(&box, &LookupCombo::picked);
  QTest::keyClick(box.popup()->filter(), Qt::Key_Return);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.at(0).at(0).value<LookupRow>().recNo, 54321u);
}

// A damaged index met while the list reads its rows inside the view's own
// handlers: the error is kept and reported once, nothing escapes the
// handler, and the list reads no more.
TEST(LookupCombo, ADamagedIndexMetWhileTheListReadsIsReportedOnceAndStopsTheReads) {
  qtApp();
  struct Case {
    const char* what;
    int readsBeforeDamage;
    uint32_t shown;  // the value the list opens on
    std::function<void(LookupCombo&)> act;
  };
  auto toBottom = [](LookupCombo& box) {
    QScrollBar* bar = box.popup()->view()->verticalScrollBar();
    bar->setValue(bar->maximum());
  };
  auto toTop = [](LookupCombo& box) {
    QScrollBar* bar = box.popup()->view()->verticalScrollBar();
    bar->setValue(bar->minimum());
  };
  const std::vector<Case> cases = {
      {"opening", 0, 0, [](LookupCombo&) {}},
      {"opening on the shown value", 1, 54321, [](LookupCombo&) {}},
      {"scrolling down", 1, 0, toBottom},
      {"scrolling up", 3, 54321, toTop},
      {"paging down", 1, 0,
       [](LookupCombo& box) {
         for (int i = 0; i < LookupModel::kChunkRows / 10 + 1; ++i)
           QTest::keyClick(box.popup()->filter(), Qt::Key_PageDown);
       }},
      {"typing a filter", 1, 0, [](LookupCombo& box) { box.applyFilter(QStringLiteral("петров")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrokenLookupSource staff(bigStaff(), c.readsBeforeDamage);
    LookupCombo box(staff, 400);
    box.resize(200, 24);
    box.show();
    QSignalSpy failed(&box.model(), &LookupModel::readFailed);
    box.setDisplayText(QStringLiteral("Сотрудник"), c.shown);
    box.showPopup();
    c.act(box);
    ASSERT_EQ(failed.count(), 1);
    ASSERT_TRUE(box.model().readError());
    try {
      std::rethrow_exception(box.model().readError());
    } catch (const xbase::DamagedIndexError& e) {
      EXPECT_EQ(e.indexPath, "SPIS.NTX");
    }
    // Whatever the user does next reads nothing and reports nothing again.
    const int reads = staff.reads();
    toBottom(box);
    box.applyFilter(QString());
    box.hidePopup();
    box.showPopup();
    QTest::keyClick(box.popup()->filter(), Qt::Key_PageDown);
    EXPECT_EQ(staff.reads(), reads);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(box.model().canFetchMore({}));
    EXPECT_FALSE(box.model().canFetchBefore());
  }
}

TEST(LookupCombo, ColumnsFitTheirTextAndThePersonnelNumberIsNeverHidden) {
  qtApp();
  MemoryLookupSource staff(spisLookupFields(),
                           {{1, w("Константинопольская-Преображенская"),
                             {w("Константинопольская-Преображенская"), w("Александра"), w("Вячеславовна"), "000123456"}},
                            {2, w("Ли"), {w("Ли"), w("Ан"), "", "7"}}});
  LookupCombo box(staff, 400);
  box.resize(200, 24);
  box.show();
  box.showPopup();
  QTableView* view = box.popup()->view();
  int columns = 0;
  for (int c = 0; c < 4; ++c) {
    const QString longest = box.model().data(box.model().index(0, c)).toString();
    EXPECT_GE(view->columnWidth(c), view->fontMetrics().horizontalAdvance(longest)) << c;
    columns += view->columnWidth(c);
  }
  EXPECT_LE(columns, view->viewport()->width()) << "every column in sight, the number included";
  EXPECT_LE(view->columnViewportPosition(3) + view->fontMetrics().horizontalAdvance(QStringLiteral("000123456")),
            view->viewport()->width());

  // A closed box narrower than its text shows it whole as its tooltip.
  box.hidePopup();
  box.setDisplayText(QString::fromStdString(text::cp1251ToUtf8(displayText(spisLookupFields(), staff.rows()[0]))), 1);
  EXPECT_TRUE(box.textCut());
  box.setDisplayText(QStringLiteral("Ли А."), 2);
  EXPECT_FALSE(box.textCut());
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
