#include "report/Preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <fstream>

#include "BankSample.h"
#include "platform/report/ReportPreviewWindow.h"
#include "platform/ui/Ui.h"

namespace kebank::report {
namespace {

using namespace kebank::report::testing;

class FakeUi : public ui::Ui {
 public:
  bool batch = false;
  int answer = ui::idYes;
  std::vector<std::string> asked;
  std::vector<ui::Question> questions;
  void message(const std::string& text, const std::string&) override { asked.push_back(text); }
  int messageDlg(const std::string& text, ui::MsgType, unsigned buttons, int, ui::Question q) override {
    asked.push_back(text);
    questions.push_back(q);
    lastButtons = buttons;
    return answer;
  }
  std::unique_ptr<ui::Progress> beginProgress(const std::string&, int64_t) override { return nullptr; }
  bool isBatch() const override { return batch; }
  unsigned lastButtons = 0;
};

PreparedReport smallReport() {
  BankSample s(0, 30);
  static const TDModRep rep;
  return prepare(rep.frRepPlBank(), s.data, s.vars, s.cb);
}

class PreviewReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCwd_ = std::filesystem::current_path();
    dir_ = freshDir("preview");
    in.sDirExe = dir_.string() + "/";
    in.ui = &ui;
    in.readFRView = [this] { return frView; };
    in.runAndWait = [this](const std::string& cmd, const std::string& workDir) {
      runs.push_back(cmd + " @ " + workDir);
      cwdAtRun = std::filesystem::current_path();
      if (runThrows) throw IoError("cannot record the scale factor");
      return runResult;
    };
    in.showPreview = [this](const PreparedReport& r) { previews.push_back(r.pages.size()); };
  }
  void TearDown() override {
    std::filesystem::current_path(savedCwd_);
    std::filesystem::remove_all(dir_);
  }
  void installViewer(const char* name = "DezeDE.exe") { std::ofstream(dir_ / name) << "viewer"; }

  std::filesystem::path savedCwd_, dir_, cwdAtRun;
  FakeUi ui;
  PreviewInputs in;
  bool frView = true, runResult = true, runThrows = false;
  std::vector<std::string> runs;
  std::vector<size_t> previews;
  const std::string failureText = text::w("Сбой при вызове модуля DezeDE.exe. Вызвать процедуру просмотра отчета?");
};

TEST_F(PreviewReportTest, WithoutTheViewerOurPreviewOpensAndNothingIsHandedOver) {
  EXPECT_EQ(PreviewReport(in, smallReport()), "");
  EXPECT_EQ(previews, std::vector<size_t>{2});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ved.frp"));
  EXPECT_TRUE(runs.empty());
}

TEST_F(PreviewReportTest, ViewerSwitchedOffInSettingsIsNotUsed) {
  installViewer();
  frView = false;
  PreviewReport(in, smallReport());
  EXPECT_EQ(previews.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ved.frp"));
  EXPECT_TRUE(runs.empty());
}

TEST_F(PreviewReportTest, ViewerGetsTheHandOverFileInTheProgramDirectory) {
  installViewer();
  PreviewReport(in, smallReport());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], "DezeDE.exe ved.frp @ " + in.sDirExe);
  EXPECT_EQ(std::filesystem::canonical(cwdAtRun), std::filesystem::canonical(dir_));
  EXPECT_EQ(PreparedReport::load(dir_ / "ved.frp").pages.size(), 2u);
  EXPECT_TRUE(previews.empty());
  EXPECT_TRUE(ui.asked.empty());
}

TEST_F(PreviewReportTest, ViewerWithoutExtensionIsStartedByItsOwnName) {
  installViewer("DezeDE");
  PreviewReport(in, smallReport());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], "DezeDE ved.frp @ " + in.sDirExe);
}

TEST_F(PreviewReportTest, ViewerThatCannotStartGivesWayToOurPreview) {
  installViewer();
  runResult = false;  // run-and-wait has told the user why
  PreviewReport(in, smallReport());
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(ui.asked.empty()) << "no second question on top of run-and-wait's message";
  EXPECT_EQ(previews, std::vector<size_t>{2});
}

TEST_F(PreviewReportTest, HandOverFailureAsksAndOnlyYesShowsOurPreview) {
  installViewer();
  std::filesystem::create_directory(dir_ / "ved.frp");  // the hand-over file cannot be written
  struct Case {
    int answer;
    size_t previews;
  } cases[] = {{ui::idYes, 1}, {ui::idNo, 0}, {ui::idCancel, 0}};
  for (const auto& c : cases) {
    ui.answer = c.answer;
    ui.asked.clear();
    previews.clear();
    PreviewReport(in, smallReport());
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0], failureText);
    EXPECT_EQ(ui.questions[0], ui::Question::ViewerFailed);
    EXPECT_EQ(ui.lastButtons, unsigned{ui::mbYes | ui::mbNo | ui::mbCancel});
    EXPECT_EQ(previews.size(), c.previews) << c.answer;
    ui.questions.clear();
  }
  EXPECT_TRUE(runs.empty());
}

TEST_F(PreviewReportTest, LinkPlantedAsTheHandOverFileIsNotWrittenThrough) {
  installViewer();
  std::ofstream(dir_ / "SPIS.DBF") << "table";
  std::filesystem::create_symlink(dir_ / "SPIS.DBF", dir_ / "ved.frp");
  ui.answer = ui::idNo;
  PreviewReport(in, smallReport());
  EXPECT_TRUE(runs.empty());
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0], failureText);
  std::ifstream table(dir_ / "SPIS.DBF", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(table)), {}), "table");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "ved.frp"));
}

TEST_F(PreviewReportTest, AnErrorWhileStartingTheViewerAsksToo) {
  installViewer();
  runThrows = true;
  PreviewReport(in, smallReport());
  EXPECT_EQ(ui.asked, std::vector<std::string>{failureText});
  EXPECT_EQ(previews.size(), 1u);
}

TEST_F(PreviewReportTest, BatchModeWritesAPdfAndOpensNothing) {
  installViewer();
  ui.batch = true;
  EXPECT_TRUE(isBatchPreview(in));
  EXPECT_EQ(batchPdfPath(in), in.sDirExe + "ved.pdf");
  EXPECT_EQ(PreviewReport(in, smallReport()), in.sDirExe + "ved.pdf");
  EXPECT_NE(pdfText(dir_ / "ved.pdf").find("Итого"), std::string::npos);
  in.pdfPath = (dir_ / "out.pdf").string();
  EXPECT_EQ(PreviewReport(in, smallReport()), in.pdfPath);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out.pdf"));
  EXPECT_TRUE(previews.empty());
  EXPECT_TRUE(runs.empty());
  in.pdfPath = (dir_ / "none" / "out.pdf").string();
  EXPECT_THROW(PreviewReport(in, smallReport()), IoError);
}

TEST(ReportPreviewWindow, ZoomFindSaveLoadAndClose) {
  const auto dir = freshDir("window");
  ReportPreviewWindow w(smallReport());
  w.show();
  w.setZoom(2.0);
  EXPECT_DOUBLE_EQ(w.zoom(), 2.0);
  w.zoomIn();
  EXPECT_DOUBLE_EQ(w.zoom(), 2.5);
  w.zoomOut();
  w.setZoom(100);  // held to the largest zoom
  EXPECT_DOUBLE_EQ(w.zoom(), 4.0);
  w.setZoom(1.0);
  const auto* zoomBox = w.findChild<QComboBox*>();
  ASSERT_TRUE(zoomBox);
  EXPECT_EQ(zoomBox->currentText().toStdString(), "100 %");

  EXPECT_EQ(w.find(QString::fromUtf8("Итого")), 1);
  EXPECT_EQ(w.currentMatchPage(), 1);
  EXPECT_EQ(w.find(QString::fromUtf8("иванов александр")), 3);  // rows 1, 13 and 25, any letter case
  EXPECT_EQ(w.currentMatchPage(), 0);
  EXPECT_TRUE(w.findNext());
  EXPECT_TRUE(w.findNext());
  EXPECT_EQ(w.currentMatchPage(), 1);  // row 25 is on the second page
  EXPECT_TRUE(w.findNext());
  EXPECT_EQ(w.currentMatchPage(), 0);  // wraps to the first
  EXPECT_EQ(w.find(QStringLiteral("no such text")), 0);
  EXPECT_FALSE(w.findNext());
  EXPECT_EQ(w.currentMatchPage(), -1);
  const QPixmap shot = w.grab();
  EXPECT_FALSE(shot.isNull());
  if (const char* keep = std::getenv("KEBANK_REPORT_SAMPLES"))  // to look at the window
    shot.save(QString::fromStdString(std::string(keep) + "/preview.png"));

  const QString pdf = QString::fromStdString((dir / "p.pdf").string());
  w.savePdf(pdf);
  EXPECT_NE(pdfText(dir / "p.pdf").find("Главный бухгалтер"), std::string::npos);
  const QString frp = QString::fromStdString((dir / "p.frp").string());
  w.saveReport(frp);
  std::ofstream(dir / "bad.frp") << "not a report";
  EXPECT_THROW(w.loadReport(QString::fromStdString((dir / "bad.frp").string())), IoError);
  EXPECT_EQ(w.report().pages.size(), 2u);  // unchanged by the failed load
  w.loadReport(frp);
  EXPECT_EQ(w.report().pages.size(), 2u);
  EXPECT_EQ(w.find(QString::fromUtf8("Итого")), 1);
  w.close();
  EXPECT_FALSE(w.isVisible());
  std::filesystem::remove_all(dir);
}

TEST(ReportPreviewWindow, ThousandsStandApartInPageNumbers) {
  const QString thin(QChar(0x202F));
  EXPECT_EQ(ReportPreviewWindow::groupedNumber(3535), "3" + thin + "535");
  EXPECT_EQ(ReportPreviewWindow::groupedNumber(1234567), "1" + thin + "234" + thin + "567");
  EXPECT_EQ(ReportPreviewWindow::groupedNumber(999), "999");
  EXPECT_EQ(ReportPreviewWindow::groupedNumber(0), "0");
}

// A reader's moves through a report of many pages: the buttons, a typed page,
// the page keys wherever the focus is, and scrolling by hand.
TEST(ReportPreviewWindow, PagesAreShownCountedAndReachedFromAnyFocus) {
  BankSample s(0, 160);
  static const TDModRep rep;
  ReportPreviewWindow w(prepare(rep.frRepPlBank(), s.data, s.vars, s.cb));
  const int n = w.pageCount();
  ASSERT_GE(n, 6);
  w.show();
  QApplication::processEvents();
  const QString of = QString::fromUtf8(" из ") + ReportPreviewWindow::groupedNumber(n);
  EXPECT_EQ(w.pageStatus(), QString::fromUtf8("Лист 1") + of);

  const auto press = [&](const char* action) {
    QAction* a = w.findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_TRUE(a) << action;
    a->trigger();
  };
  press("lastPage");
  EXPECT_EQ(w.currentPage(), n);
  EXPECT_EQ(w.pageStatus(), QString::fromUtf8("Лист ") + QString::number(n) + of);
  press("previousPage");
  EXPECT_EQ(w.currentPage(), n - 1);
  press("firstPage");
  EXPECT_EQ(w.currentPage(), 1);
  press("nextPage");
  EXPECT_EQ(w.currentPage(), 2);
  press("previousPage");
  press("previousPage");  // no page before the first
  EXPECT_EQ(w.currentPage(), 1);

  auto* pageEdit = w.findChild<QLineEdit*>(QStringLiteral("pageEdit"));
  ASSERT_TRUE(pageEdit);
  pageEdit->setFocus();
  pageEdit->selectAll();
  QTest::keyClicks(pageEdit, QStringLiteral("5"));
  QTest::keyClick(pageEdit, Qt::Key_Return);
  EXPECT_EQ(w.currentPage(), 5);
  w.goToPage(100000);
  EXPECT_EQ(w.currentPage(), n);

  // The page keys, from the find line, the zoom box and the pages themselves.
  QLineEdit* findLine = nullptr;
  for (QLineEdit* e : w.findChildren<QLineEdit*>())
    if (e->placeholderText() == QString::fromUtf8("Найти текст")) findLine = e;
  ASSERT_TRUE(findLine);
  auto* zoomBox = w.findChild<QComboBox*>();
  struct Key {
    QWidget* focus;
    int key;
    Qt::KeyboardModifiers mods;
    int page;
  };
  const Key keys[] = {{findLine, Qt::Key_Home, Qt::ControlModifier, 1},
                      {findLine, Qt::Key_PageDown, Qt::NoModifier, 2},
                      {zoomBox, Qt::Key_PageDown, Qt::NoModifier, 3},
                      {zoomBox->lineEdit(), Qt::Key_End, Qt::ControlModifier, n},
                      {pageEdit, Qt::Key_PageUp, Qt::NoModifier, n - 1},
                      {w.findChild<QScrollArea*>()->viewport(), Qt::Key_Home, Qt::ControlModifier, 1}};
  for (const Key& k : keys) {
    k.focus->setFocus();
    QTest::keyClick(k.focus, static_cast<Qt::Key>(k.key), k.mods);
    EXPECT_EQ(w.currentPage(), k.page) << k.focus->metaObject()->className() << " " << k.key;
  }
  EXPECT_EQ(zoomBox->currentText(), "100 %") << "the page keys do not change the zoom";

  // Scrolling by hand: the page most in sight is the current one.
  QScrollBar* bar = w.findChild<QScrollArea*>()->verticalScrollBar();
  bar->setValue(bar->maximum());
  EXPECT_EQ(w.currentPage(), n);
  bar->setValue(bar->minimum());
  EXPECT_EQ(w.currentPage(), 1);

  // The zoom box names the zoom shown, also after "По ширине".
  w.fitPageWidth();
  EXPECT_NE(w.zoom(), 1.0);
  EXPECT_EQ(w.zoomText(), QString::number(std::lround(w.zoom() * 100)) + " %");
  w.zoomIn();
  EXPECT_EQ(w.zoomText(), QString::number(std::lround(w.zoom() * 100)) + " %");
  zoomBox->lineEdit()->setText(QStringLiteral("80"));
  QTest::keyClick(zoomBox->lineEdit(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(w.zoom(), 0.8);
  EXPECT_EQ(w.zoomText(), "80 %");

  // Find counts its matches.
  const int found = w.find(QString::fromUtf8("иванов александр"));
  ASSERT_GE(found, 2);
  EXPECT_EQ(w.findStatus(), QString::fromUtf8("1 из ") + QString::number(found));
  w.findNext();
  EXPECT_EQ(w.findStatus(), QString::fromUtf8("2 из ") + QString::number(found));
  EXPECT_EQ(w.currentPage(), w.currentMatchPage() + 1);
  w.find(QStringLiteral("no such text"));
  EXPECT_EQ(w.findStatus(), QString::fromUtf8("не найдено"));
}

}  // namespace
}  // namespace kebank::report
