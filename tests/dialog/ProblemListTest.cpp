// The problem window: the choices, sorting and the code filter, saving the
// list as text, printing what is shown.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QPrinter>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "QtTestApp.h"
#include "common/TempDir.h"
#include "dialog/ProblemList.h"
#include "platform/text/CodePage.h"

namespace kebank::dialog {
namespace {

namespace fs = std::filesystem;
using check::CheckReport;
using check::Finding;
using check::FindingCode;
using check::ProblemChoice;
using text::w;
using testing::qtApp;

// Builds a Finding in the aggregate's field order. The name, value and text pass through w() from
// UTF-8 literals, while the personnel number is stored as given, which suffices for the ASCII
// numbers used here.
Finding finding(FindingCode code, int32_t rec, const char* tabN, const char* name, const char* value,
                const char* textUtf8) {
  return Finding{code, rec, tabN, w(name), w(value), w(textUtf8)};
}

// Names and numbers chosen so that every column's order differs from the
// report's: case, Ё, numeric personnel numbers, a run-wide finding.
CheckReport sampleReport() {
  CheckReport r;
  r.employees = 40;
  // Report order is records 0, 17, 3, 25, 8. The run-wide finding (record 0, empty personnel
  // number and name) comes first, and the two NoAccount findings share one text so that ties can
  // be checked.
  r.findings = {
      finding(FindingCode::StaleIndex, 0, "", "", "SPIS_FIO.NTX", "Индекс не соответствует таблице"),
      finding(FindingCode::NoAccount, 17, "10", "Яковлев Пётр", "", "Нет счёта"),
      finding(FindingCode::AccountKey, 3, "9", "ёлкин Иван", "40817810099910004312", "Ключ не сходится"),
      finding(FindingCode::TextCut, 25, "101", "Ежов Олег", "ул. Длинная", "Адрес обрезан"),
      finding(FindingCode::NoAccount, 8, "A7", "жуков Борис", "", "Нет счёта"),
  };
  return r;
}

// Collects the record number of every row the model currently shows, top to bottom, so one vector
// captures both sorting and filtering.
std::vector<int32_t> shownRecords(const ProblemTableModel& m) {
  std::vector<int32_t> recs;
  for (int r = 0; r < m.rowCount(); ++r) recs.push_back(m.findingAt(r).recNo);
  return recs;
}

class ProblemListTest : public ::testing::Test {
 protected:
  // Creates the shared QApplication before any dialog is built; every test's widgets need it.
  ProblemListTest() { qtApp(); }
  CheckReport report = sampleReport();
  std::string heading = w("Реестр на перечисление зарплаты за март 2026");
};

TEST_F(ProblemListTest, EachWayOfClosingGivesItsChoice) {
  struct Case {
    const char* how;
    std::function<void(ProblemListDialog&)> act;
    ProblemChoice expected;
  };
  // Only the two action buttons give Continue or ExcludeProblems. Escape, the close box and even
  // Return all lead back to the conditions, so Return must not press Continue.
  const std::vector<Case> cases = {
      {"Продолжить", [](ProblemListDialog& d) { d.continueButton()->click(); }, ProblemChoice::Continue},
      {"Исключить", [](ProblemListDialog& d) { d.excludeButton()->click(); }, ProblemChoice::ExcludeProblems},
      {"Вернуться", [](ProblemListDialog& d) { d.backButton()->click(); }, ProblemChoice::BackToConditions},
      {"Esc", [](ProblemListDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, ProblemChoice::BackToConditions},
      {"close box", [](ProblemListDialog& d) { d.close(); }, ProblemChoice::BackToConditions},
      {"Enter", [](ProblemListDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, ProblemChoice::BackToConditions},
  };
  // Each case builds a fresh dialog, so a choice left by one case cannot carry into the next.
  for (const Case& c : cases) {
    ProblemListDialog d(report, heading);
    // open() shows the window without a nested event loop, so the action runs at once and the
    // dialog must be hidden afterwards.
    d.open();
    c.act(d);
    EXPECT_FALSE(d.isVisible()) << c.how;
    EXPECT_EQ(d.choice(), c.expected) << c.how;
  }
}

TEST_F(ProblemListTest, ShowProblemListReturnsTheButtonPressedInTheModalWindow) {
  for (auto [button, expected] : {std::pair{"continue", ProblemChoice::Continue},
                                  std::pair{"exclude", ProblemChoice::ExcludeProblems},
                                  std::pair{"escape", ProblemChoice::BackToConditions}}) {
    // Copied into a std::string so the lambda compares text and not pointers.
    const std::string which = button;
    // ShowProblemList runs the window modally, so the answer is queued beforehand. The zero-delay
    // timer fires inside the modal loop, finds the window as the active modal widget and presses
    // the button. A failing ASSERT here only leaves the lambda.
    QTimer::singleShot(0, [which] {
      auto* d = qobject_cast<ProblemListDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      if (which == "continue") d->continueButton()->click();
      if (which == "exclude") d->excludeButton()->click();
      if (which == "escape") QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowProblemList(report, heading), expected) << which;
  }
}

TEST_F(ProblemListTest, ColumnsSortByTheirMeaningBothWays) {
  struct Case {
    int column;
    Qt::SortOrder order;
    std::vector<int32_t> records;
  };
  // Ascending ColProblem implies the code order NoAccount, AccountKey, TextCut, StaleIndex. By
  // value, the empty values (17, 8) come first, then the account digits (3), the Latin file name
  // (0) and the Cyrillic address (25).
  const std::vector<Case> cases = {
      {ProblemTableModel::ColRecNo, Qt::AscendingOrder, {0, 3, 8, 17, 25}},
      {ProblemTableModel::ColRecNo, Qt::DescendingOrder, {25, 17, 8, 3, 0}},
      // Personnel numbers as numbers ("9" before "10"), letters after digits, empty first.
      {ProblemTableModel::ColTabN, Qt::AscendingOrder, {0, 3, 17, 25, 8}},
      // Alphabetical without regard to case, Ё between Е and Ж.
      {ProblemTableModel::ColName, Qt::AscendingOrder, {0, 25, 3, 8, 17}},
      // By code in the order of the codes; within a code by text, equal rows as reported.
      {ProblemTableModel::ColProblem, Qt::AscendingOrder, {17, 8, 3, 25, 0}},
      {ProblemTableModel::ColProblem, Qt::DescendingOrder, {0, 25, 3, 17, 8}},
      {ProblemTableModel::ColValue, Qt::AscendingOrder, {17, 8, 3, 0, 25}},
  };
  ProblemListDialog d(report, heading);
  EXPECT_EQ(shownRecords(*d.model()), (std::vector<int32_t>{0, 17, 3, 25, 8})) << "the report's order first";
  // The cases share one dialog, yet ties always follow the report's order and not the order the
  // previous sort left. ColName put 8 before 17, but both ColProblem directions keep the NoAccount
  // rows as 17, 8.
  for (const Case& c : cases) {
    d.table()->sortByColumn(c.column, c.order);
    EXPECT_EQ(shownRecords(*d.model()), c.records) << "column " << c.column << " order " << c.order;
  }
}

TEST_F(ProblemListTest, ChoosingACodeShowsOnlyItsFindingsInTheChosenOrder) {
  // Four codes are present (NoAccount twice, AccountKey, TextCut, StaleIndex), so the list has
  // five lines. Row 1 is NoAccount because it comes first in code order.
  ProblemListDialog d(report, heading);
  // "All", then one line per code present, in the order of the codes.
  ASSERT_EQ(d.codeList()->count(), 5);
  EXPECT_EQ(d.codeList()->item(0)->text(), QString::fromUtf8("Все замечания: 5"));
  // CodeTitle gives code page 1251 text, converted to UTF-8 for the comparison.
  EXPECT_EQ(d.codeList()->item(1)->text(),
            QString::fromStdString(text::cp1251ToUtf8(check::CodeTitle(FindingCode::NoAccount))) +
                QString::fromUtf8(": 2"));
  // The descending record sort is made before filtering and must survive both the switch to one
  // code and the return to all.
  d.table()->sortByColumn(ProblemTableModel::ColRecNo, Qt::DescendingOrder);
  d.codeList()->setCurrentRow(1);
  EXPECT_EQ(shownRecords(*d.model()), (std::vector<int32_t>{17, 8}));
  d.codeList()->setCurrentRow(0);
  EXPECT_EQ(shownRecords(*d.model()), (std::vector<int32_t>{25, 17, 8, 3, 0}));
}

TEST_F(ProblemListTest, TableShowsTheFindingsTexts) {
  ProblemListDialog d(report, heading);
  const ProblemTableModel& m = *d.model();
  // Reads a cell's display value through the model, as the view would.
  auto cell = [&](int row, int col) { return m.data(m.index(row, col), Qt::DisplayRole); };
  EXPECT_FALSE(cell(0, ProblemTableModel::ColRecNo).isValid()) << "a run-wide finding names no record";
  EXPECT_EQ(cell(0, ProblemTableModel::ColValue).toString(), QStringLiteral("SPIS_FIO.NTX"));
  EXPECT_EQ(cell(1, ProblemTableModel::ColRecNo).toInt(), 17);
  EXPECT_EQ(cell(1, ProblemTableModel::ColName).toString(), QString::fromUtf8("Яковлев Пётр"));
  EXPECT_EQ(cell(2, ProblemTableModel::ColProblem).toString(), QString::fromUtf8("Ключ не сходится"));
  // The problem column shows only the text; its tooltip begins with the code name.
  EXPECT_TRUE(m.data(m.index(2, ProblemTableModel::ColProblem), Qt::ToolTipRole).toString().startsWith("ACCOUNT_KEY"));
  // The chosen row's finding in full under the table.
  d.table()->selectRow(2);
  // Row 2 is record 3. The label must carry its code name, name, text and value together.
  const QString detail = d.detailLabel()->text();
  for (const char* part : {"ACCOUNT_KEY", "ёлкин Иван", "Ключ не сходится", "40817810099910004312"})
    EXPECT_TRUE(detail.contains(QString::fromUtf8(part))) << part;
}

TEST_F(ProblemListTest, ExclusionIsOfferedOnlyWhenSomeFindingExcludesAnEmployee) {
  {
    ProblemListDialog d(report, heading);
    // The sample has NoAccount and AccountKey findings covering records 17, 8 and 3, so the button
    // is enabled.
    EXPECT_TRUE(d.excludeButton()->isEnabled());
    // Three employees: 17 and 8 without an account, 3 with a wrong key.
    EXPECT_TRUE(d.excludeButton()->toolTip().contains(QString::fromUtf8("(3)"))) << d.excludeButton()->toolTip().toStdString();
  }
  // Only TextCut, NoPay and StaleIndex findings: nobody is excluded, so the button must be
  // disabled.
  CheckReport harmless;
  harmless.employees = 2;
  harmless.findings = {finding(FindingCode::TextCut, 4, "1", "Ежов Олег", "x", "Адрес обрезан"),
                       finding(FindingCode::NoPay, 5, "2", "Иванов Иван", "0.00", "Нечего перечислять"),
                       finding(FindingCode::StaleIndex, 0, "", "", "SPIS.NTX", "Индекс устарел")};
  ProblemListDialog d(harmless, heading);
  EXPECT_FALSE(d.excludeButton()->isEnabled());
  // The tooltip names every code that would exclude an employee.
  for (FindingCode c : check::AllFindingCodes()) {
    // Titles are lower-cased before the search, so the tooltip is expected to list them in lower
    // case.
    if (!check::IsExcludable(c)) continue;
    EXPECT_TRUE(d.excludeButton()->toolTip().contains(
        QString::fromStdString(text::cp1251ToUtf8(check::CodeTitle(c))).toLower()))
        << check::CodeName(c);
  }
}

class ProblemListSaveTest : public ProblemListTest {
 protected:
  // A window whose file dialog answers `answer`, and whose errors are collected.
  std::unique_ptr<ProblemListDialog> window(const QString& answer) {
    // Both hooks are injected so save() neither opens a file dialog nor shows a message box. The
    // chooser ignores its parent and caption arguments.
    auto d = std::make_unique<ProblemListDialog>(report, heading);
    d->setFileChooser([answer](QWidget*, const QString&) { return answer; });
    d->setErrorReporter([this](const QString& text) { errors << text; });
    return d;
  }
  // Passes through UTF-16 so Cyrillic names reach Qt unchanged.
  static QString q(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }
  test::TempDir temp;
  // A reference into temp, valid only because it is declared after temp.
  const fs::path& dir = temp.path();
  QStringList errors;
};

TEST_F(ProblemListSaveTest, SaveWritesExactlyTheReportText) {
  // The file must equal ReportText byte for byte; the window adds nothing of its own.
  const std::string expected = check::ReportText(report, heading);
  struct Case {
    const char* typed;
    const char* written;
  };
  // A name without ".txt" gets it, so no table or settings file is ever replaced.
  for (const Case& c : {Case{"list.txt", "list.txt"}, Case{"list2", "list2.txt"}, Case{"SPIS.DBF", "SPIS.DBF.txt"},
                        Case{"Замечания.TXT", "Замечания.TXT"}}) {
    // The literals are UTF-8; viewing them as char8_t makes fs::path read them as UTF-8 whatever
    // the locale.
    auto d = window(q(dir / fs::path(std::u8string(reinterpret_cast<const char8_t*>(c.typed)))));
    EXPECT_TRUE(d->save()) << c.typed;
    // SPIS.DBF becomes SPIS.DBF.txt, while Замечания.TXT is kept, so the .txt test ignores case.
    const fs::path written = dir / fs::path(std::u8string(reinterpret_cast<const char8_t*>(c.written)));
    EXPECT_EQ(test::readFile(written), expected) << c.typed;
  }
  EXPECT_TRUE(errors.isEmpty());
  // An earlier list of the same name is replaced whole.
  test::writeFile(dir / "old.txt", std::string(100000, 'x'));
  // The old file is 100000 bytes, far longer than the report, so any leftover tail would break the
  // comparison.
  EXPECT_TRUE(window(q(dir / "old.txt"))->save());
  EXPECT_EQ(test::readFile(dir / "old.txt"), expected);
}

TEST_F(ProblemListSaveTest, DecliningWritesNothingAndAFailureIsReportedLeavingNoFile) {
  // An empty answer means the user declined: false, nothing created, nothing reported.
  EXPECT_FALSE(window(QString())->save());
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_TRUE(errors.isEmpty());

  // The parent directory does not exist, so writing fails. The single error must name the file,
  // and no file of any kind may remain in dir.
  const fs::path missing = dir / "no-such-dir" / "list.txt";
  EXPECT_FALSE(window(q(missing))->save());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("list.txt"))) << errors[0].toStdString();
  EXPECT_TRUE(fs::is_empty(dir));

  // A symbolic link under the name is refused, and what it points to is untouched.
  test::writeFile(dir / "target.dbf", "table");
  // The link already ends in .txt, so the name is used as typed and the refusal comes from the
  // link itself.
  fs::create_symlink(dir / "target.dbf", dir / "link.txt");
  EXPECT_FALSE(window(q(dir / "link.txt"))->save());
  EXPECT_EQ(errors.size(), 2);
  EXPECT_EQ(test::readFile(dir / "target.dbf"), "table");
}

// Without a reporter of the caller's, a failure is the module's own error box.
TEST_F(ProblemListSaveTest, AFailureIsShownUnderTheModulesErrorCaption) {
  ProblemListDialog d(report, heading);
  // No error reporter is set, so the dialog falls back to its own message box.
  d.setFileChooser([this](QWidget*, const QString&) { return q(dir / "no-such-dir" / "list.txt"); });
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The box appears only once save() is running. The function re-arms a zero-delay timer until the
  // box is the active modal widget, then records it and accepts it so save() can return. It
  // captures itself by reference, which holds because it outlives every call.
  std::function<void()> closeWhenShown = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      QTimer::singleShot(0, closeWhenShown);  // not shown yet
      return;
    }
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->accept();
  };
  QTimer::singleShot(0, closeWhenShown);
  EXPECT_FALSE(d.save());
  EXPECT_EQ(title, QString::fromUtf8("Ошибка"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_TRUE(text.contains(QStringLiteral("list.txt"))) << text.toStdString();
}

TEST_F(ProblemListSaveTest, PrintingPutsEveryRowShownOnPagesInOrder) {
  CheckReport big;
  big.employees = 300;
  // Even indices get TextCut and odd ones NoAccount, 150 rows each.
  for (int i = 0; i < 300; ++i)
    big.findings.push_back(finding(i % 2 ? FindingCode::NoAccount : FindingCode::TextCut, i + 1, "1", "Ежов Олег",
                                   "", "Замечание"));
  // A text longer than a page still takes one row of at most a page.
  big.findings[7].text = std::string(20000, 'x');
  ProblemListDialog d(big, heading);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const fs::path pdf = dir / "list.pdf";
  printer.setOutputFileName(q(pdf));

  // printPages gives the first row of each page plus one past the last. So k pages give k + 1
  // entries, from 0 to 300, and four or more entries mean at least three pages.
  const std::vector<int> pages = d.printPages(printer);
  ASSERT_GE(pages.size(), 4u) << "300 rows need several pages";
  EXPECT_EQ(pages.front(), 0);
  EXPECT_EQ(pages.back(), 300);
  // Strictly increasing boundaries mean no page is empty, including the one holding the
  // 20000-character text.
  EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()) &&
              std::adjacent_find(pages.begin(), pages.end()) == pages.end())
      << "every page holds at least one row";
  d.print(printer);
  // The PDF has exactly the pages laid out.
  const std::string bytes = test::readFile(pdf);
  ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
  size_t pageObjects = 0;
  // The page marker is also a prefix of the page tree's marker; that node is skipped by comparing
  // the 12 characters of the longer marker.
  for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
    if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pageObjects;
  EXPECT_EQ(pageObjects, pages.size() - 1);

  // Only the findings shown are printed.
  d.codeList()->setCurrentRow(1);
  // Row 1 of the code list is NoAccount, the odd indices, so only 150 rows are laid out.
  EXPECT_EQ(d.printPages(printer).back(), 150);
}

}  // namespace
}  // namespace kebank::dialog
