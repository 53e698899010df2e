/*
 * Tests how a prepared bank register reaches the reader. PreviewReport either hands a saved report
 * file to an external viewer in the program directory, opens the module's own preview, or writes a
 * PDF in batch mode. ReportPreviewWindow pages, zooms, finds, saves and prints. FakeUi records
 * what is asked and can stop a layout after a set count, and the fixture routes settings, process
 * runs and the preview through lambdas that log each call. LazyRegister builds an
 * IncrementalReport laid out record by record, and expectSamePages compares its pages with those
 * of prepare's whole-report layout.
 */
#include "report/Preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <fstream>

#include "BankSample.h"
#include "platform/report/ReportPreviewWindow.h"
#include "platform/report/ReportRender.h"
#include "platform/ui/Ui.h"

namespace kebank::report {

// The report engine that lays out and renders the module's documents.
using namespace kebank::reportengine;
namespace {

using namespace kebank::report::testing;

// Answers every question with `answer` and keeps each text, question kind and button mask it was
// asked, so tests can check both what was asked and how.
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
  // The progress while the report is laid out for the viewer: the user stops
  // it once `stopAt` records are done (0: never).
  std::unique_ptr<ui::Progress> beginCancellableProgress(const std::string& title, int64_t total) override {
    progressTitles.push_back(title);
    progressTotal = total;
    // Each update receives the number of records done, and cancelled turns true once that reaches
    // stopAt; with stopAt 1 the first update already stops the layout. seen points into the
    // FakeUi, which must outlive the progress.
    struct Stoppable : ui::Progress {
      int64_t stopAt = 0, done = 0;
      std::vector<int64_t>* seen = nullptr;
      void update(int64_t d) override {
        done = d;
        seen->push_back(d);
      }
      bool cancelled() const override { return stopAt > 0 && done >= stopAt; }
    };
    auto p = std::make_unique<Stoppable>();
    p->stopAt = stopAt;
    p->seen = &progressSeen;
    return p;
  }
  bool isBatch() const override { return batch; }
  unsigned lastButtons = 0;
  int64_t stopAt = 0, progressTotal = 0;
  std::vector<std::string> progressTitles;
  std::vector<int64_t> progressSeen;
};

// A single static JobTemplates serves every test, so the returned reference stays valid after the
// call.
const ReportTemplate& registerTemplate() {
  static const JobTemplates rep;
  return rep.registerTemplate();
}

// 30 employees fill two pages, the count the preview tests expect.
PreparedReport smallReport() {
  BankSample s(0, 30);
  return prepare(registerTemplate(), s.data, s.vars, s.cb);
}

// A register of the sample firm, laid out as a preview lays it out.
struct LazyRegister {
  // report is built from the sample's data, variables and callbacks, which is why sample is
  // declared first and so constructed first.
  explicit LazyRegister(int rows) : sample(0, rows), report(registerTemplate(), sample.data, sample.vars, sample.cb) {}
  // Lays out record by record up to the first page, as a window that has just opened.
  void firstPage() {
    while (report.store().pageCount() == 0) ASSERT_TRUE(report.layOut(0));
  }
  BankSample sample;
  IncrementalReport report;
};

class PreviewReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working directory is saved because the viewer is expected to run with the program
    // directory as the current one (cwdAtRun); TearDown puts it back.
    savedCwd_ = std::filesystem::current_path();
    dir_ = freshDir("preview");
    // The trailing slash matters, because file names are joined straight onto sDirExe, as in the
    // expected sDirExe + "ved.pdf".
    in.sDirExe = dir_.string() + "/";
    in.ui = &ui;
    // frView plays the setting that allows the external viewer.
    in.readFRView = [this] { return frView; };
    // Each run is logged as "command @ directory"; runThrows makes it throw, and runResult false
    // reports that the viewer could not start.
    in.runAndWait = [this](const std::string& cmd, const std::string& workDir) {
      runs.push_back(cmd + " @ " + workDir);
      cwdAtRun = std::filesystem::current_path();
      if (runThrows) throw IoError("cannot record the scale factor");
      return runResult;
    };
    // Lays out the whole report and records its page count, so previews holds one entry per
    // opening of our preview.
    in.showPreview = [this](IncrementalReport& r) {
      r.layOutAll();
      previews.push_back(r.store().pageCount());
    };
  }
  void TearDown() override {
    std::filesystem::current_path(savedCwd_);
    std::filesystem::remove_all(dir_);
  }
  // The viewer counts as installed once a file of that name exists in the program directory; its
  // content plays no part.
  void installViewer(const char* name = "DezeDE.exe") { std::ofstream(dir_ / name) << "viewer"; }

  std::filesystem::path savedCwd_, dir_, cwdAtRun;
  FakeUi ui;
  PreviewInputs in;
  bool frView = true, runResult = true, runThrows = false;
  std::vector<std::string> runs;
  std::vector<size_t> previews;
  // A register of 30 employees (two pages), laid out afresh for each call.
  std::string preview() {
    LazyRegister r(30);
    // A fresh register on each call, so repeated calls in one test share no layout progress.
    return PreviewReport(in, r.report);
  }
  // The question asked when handing the report to the viewer fails.
  const std::string failureText = text::w("Сбой при вызове модуля DezeDE.exe. Вызвать процедуру просмотра отчета?");
};

TEST_F(PreviewReportTest, WithoutTheViewerOurPreviewOpensAndNothingIsHandedOver) {
  // With no viewer the result is empty, our preview shows both pages, and no hand-over file is
  // written.
  EXPECT_EQ(preview(), "");
  EXPECT_EQ(previews, std::vector<size_t>{2});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ved.frp"));
  EXPECT_TRUE(runs.empty());
}

TEST_F(PreviewReportTest, ViewerSwitchedOffInSettingsIsNotUsed) {
  installViewer();
  frView = false;
  preview();
  EXPECT_EQ(previews.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ved.frp"));
  EXPECT_TRUE(runs.empty());
}

TEST_F(PreviewReportTest, ViewerGetsTheHandOverFileInTheProgramDirectory) {
  installViewer();
  preview();
  ASSERT_EQ(runs.size(), 1u);
  // The command is the viewer's file name followed by the hand-over file, run in the program
  // directory.
  EXPECT_EQ(runs[0], "DezeDE.exe ved.frp @ " + in.sDirExe);
  EXPECT_EQ(std::filesystem::canonical(cwdAtRun), std::filesystem::canonical(dir_));
  // The hand-over file holds the whole report, both pages.
  EXPECT_EQ(PreparedReport::load(dir_ / "ved.frp").pages.size(), 2u);
  EXPECT_TRUE(previews.empty());
  EXPECT_TRUE(ui.asked.empty());
}

// The viewer needs the whole report: it is laid out under a progress, and a
// stop there ends the run with no hand-over file and no viewer.
TEST_F(PreviewReportTest, ViewerWaitsForTheWholeReportUnderAProgressThatMayStop) {
  installViewer();
  // in.records supplies the progress total, 300 here.
  in.records = 300;
  {
    LazyRegister r(300);
    PreviewReport(in, r.report);
    EXPECT_TRUE(r.report.finished());
  }
  EXPECT_EQ(ui.progressTitles, std::vector<std::string>{text::w("Подготовка отчёта")});
  EXPECT_EQ(ui.progressTotal, 300);
  ASSERT_FALSE(ui.progressSeen.empty());
  EXPECT_EQ(ui.progressSeen.back(), 300);
  EXPECT_EQ(runs.size(), 1u);
  std::filesystem::remove(dir_ / "ved.frp");

  // With 20000 rows, stopping after the first update comes long before the end. LayoutStopped
  // propagates, no file is written, and runs keeps only the one entry from the first half.
  ui.stopAt = 1;  // after the first slice: far from the end of so many rows
  LazyRegister r(20000);
  EXPECT_THROW(PreviewReport(in, r.report), LayoutStopped);
  EXPECT_FALSE(r.report.finished());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ved.frp"));
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(previews.empty());
}

TEST_F(PreviewReportTest, ViewerWithoutExtensionIsStartedByItsOwnName) {
  installViewer("DezeDE");
  preview();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], "DezeDE ved.frp @ " + in.sDirExe);
}

TEST_F(PreviewReportTest, ViewerThatCannotStartGivesWayToOurPreview) {
  installViewer();
  // A start failure is taken as already explained to the user, so PreviewReport asks nothing and
  // falls back to our preview.
  runResult = false;  // run-and-wait has told the user why
  preview();
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(ui.asked.empty()) << "no second question on top of run-and-wait's message";
  EXPECT_EQ(previews, std::vector<size_t>{2});
}

TEST_F(PreviewReportTest, HandOverFailureAsksAndOnlyYesShowsOurPreview) {
  installViewer();
  // A directory at the hand-over path makes the write fail. Only a Yes answer opens our preview;
  // No and Cancel end with nothing shown, and the viewer is never run.
  std::filesystem::create_directory(dir_ / "ved.frp");  // the hand-over file cannot be written
  struct Case {
    int answer;
    size_t previews;
  } cases[] = {{ui::idYes, 1}, {ui::idNo, 0}, {ui::idCancel, 0}};
  for (const auto& c : cases) {
    ui.answer = c.answer;
    ui.asked.clear();
    previews.clear();
    preview();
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
  // A link at ved.frp pointing to another file must not get that file overwritten: the write is
  // refused, the question is asked, and both the target and the link are left as they were.
  std::filesystem::create_symlink(dir_ / "SPIS.DBF", dir_ / "ved.frp");
  ui.answer = ui::idNo;
  preview();
  EXPECT_TRUE(runs.empty());
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0], failureText);
  std::ifstream table(dir_ / "SPIS.DBF", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(table)), {}), "table");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "ved.frp"));
}

TEST_F(PreviewReportTest, AnErrorWhileStartingTheViewerAsksToo) {
  installViewer();
  // An exception from run-and-wait is treated as a hand-over failure; the default answer Yes then
  // opens our preview.
  runThrows = true;
  preview();
  EXPECT_EQ(ui.asked, std::vector<std::string>{failureText});
  EXPECT_EQ(previews.size(), 1u);
}

TEST_F(PreviewReportTest, BatchModeWritesAPdfAndOpensNothing) {
  installViewer();
  ui.batch = true;
  // In batch mode the result is the PDF path: ved.pdf in the program directory by default, or
  // in.pdfPath when it is set. A path inside a missing directory throws IoError.
  EXPECT_TRUE(isBatchPreview(in));
  EXPECT_EQ(batchPdfPath(in), in.sDirExe + "ved.pdf");
  EXPECT_EQ(preview(), in.sDirExe + "ved.pdf");
  EXPECT_NE(pdfText(dir_ / "ved.pdf").find("Итого"), std::string::npos);
  in.pdfPath = (dir_ / "out.pdf").string();
  EXPECT_EQ(preview(), in.pdfPath);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out.pdf"));
  EXPECT_TRUE(previews.empty());
  EXPECT_TRUE(runs.empty());
  in.pdfPath = (dir_ / "none" / "out.pdf").string();
  EXPECT_THROW(preview(), IoError);
}

// The window's own run: an error met while the rest is laid out closes the
// window and reaches the caller, as an error of the layout always has.
TEST_F(PreviewReportTest, AnErrorWhileTheWindowLaysOutReachesTheCaller) {
  LazyRegister r(200);
  auto onRecord = r.sample.cb.onRecord;
  // Record 150 fails after the first page is already laid out, so the error arises while the
  // window is laying out the rest.
  r.sample.cb.onRecord = [&] {
    if (r.sample.data.pos == 150) throw IoError("the table cannot be read");
    onRecord();
  };
  // With no showPreview, PreviewReport opens the real window, and the error escapes it, leaving
  // the report unfinished with at least one page.
  in.showPreview = nullptr;
  EXPECT_THROW(PreviewReport(in, r.report), IoError);
  EXPECT_FALSE(r.report.finished());
  EXPECT_GE(r.report.store().pageCount(), 1u);
}

TEST(ReportPreviewWindow, ZoomFindSaveLoadAndClose) {
  const auto dir = freshDir("window");
  ReportPreviewWindow w(smallReport());
  w.show();
  w.setZoom(2.0);
  EXPECT_DOUBLE_EQ(w.zoom(), 2.0);
  w.zoomIn();
  // One zoom step up from 2.0 gives 2.5.
  EXPECT_DOUBLE_EQ(w.zoom(), 2.5);
  w.zoomOut();
  w.setZoom(100);  // held to the largest zoom
  EXPECT_DOUBLE_EQ(w.zoom(), 4.0);
  w.setZoom(1.0);
  const auto* zoomBox = w.findChild<QComboBox*>();
  ASSERT_TRUE(zoomBox);
  // The zoom box shows the zoom as a percentage: 1.0 reads "100 %".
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
  // With no match the count is 0, findNext fails, and the current match page is -1.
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
  // A file that is not a saved report throws IoError, and the pages shown stay as they were.
  EXPECT_THROW(w.loadReport(QString::fromStdString((dir / "bad.frp").string())), IoError);
  EXPECT_EQ(w.pageCount(), 2);  // unchanged by the failed load
  w.loadReport(frp);
  EXPECT_EQ(w.pageCount(), 2);
  EXPECT_EQ(w.find(QString::fromUtf8("Итого")), 1);
  w.close();
  EXPECT_FALSE(w.isVisible());
  std::filesystem::remove_all(dir);
}

// Runs the window's event loop until the layout behind it ends (a bounded
// number of turns, so a layout that never ends fails instead of hanging).
void layOutInTheWindow(ReportPreviewWindow& w) {
  for (int turns = 0; w.layingOut() && turns < 100000; ++turns) QApplication::processEvents();
  ASSERT_FALSE(w.layingOut());
}

// Compares two reports in order: fonts, page sizes and orientation, then each text run's text,
// position, clip box, font, rotation and clipped flag, then each line's ends and width. Sizes are
// narrowed to float first, so differences finer than float precision pass.
void expectSamePages(const PreparedReport& got, const PreparedReport& want) {
  ASSERT_EQ(got.fonts, want.fonts);
  ASSERT_EQ(got.pages.size(), want.pages.size());
  for (size_t p = 0; p < want.pages.size(); ++p) {
    const PreparedPage &a = got.pages[p], &b = want.pages[p];
    EXPECT_EQ(static_cast<float>(a.width), static_cast<float>(b.width));
    EXPECT_EQ(static_cast<float>(a.height), static_cast<float>(b.height));
    EXPECT_EQ(a.landscape, b.landscape);
    // The count is asserted before indexing, so a shorter list stops the check instead of being
    // read past its end.
    ASSERT_EQ(a.texts.size(), b.texts.size()) << "page " << p + 1;
    for (size_t i = 0; i < b.texts.size(); ++i) {
      const TextRun &x = a.texts[i], &y = b.texts[i];
      EXPECT_TRUE(x.text == y.text && x.x == y.x && x.y == y.y && x.clipX == y.clipX && x.clipY == y.clipY &&
                  x.clipW == y.clipW && x.clipH == y.clipH && x.font == y.font && x.rotation == y.rotation &&
                  x.clipped == y.clipped)
          << "page " << p + 1 << ", text " << i << ": " << utf8(x.text) << " / " << utf8(y.text);
    }
    ASSERT_EQ(a.lines.size(), b.lines.size()) << "page " << p + 1;
    for (size_t i = 0; i < b.lines.size(); ++i) {
      const LineItem &x = a.lines[i], &y = b.lines[i];
      EXPECT_TRUE(x.x1 == y.x1 && x.y1 == y.y1 && x.x2 == y.x2 && x.y2 == y.y2 && x.width == y.width)
          << "page " << p + 1 << ", line " << i;
    }
  }
}

// The window opens on the first page of a report still being laid out: the
// count and the page's own total wait for the last page, then every page is
// the page the whole-report layout makes, item for item.
TEST(ReportPreviewWindow, PagesLaidOutWhileShownAreThePreparedReportsPages) {
  BankSample whole(0, 160);
  const PreparedReport want = prepare(registerTemplate(), whole.data, whole.vars, whole.cb);
  // 160 employees make at least six pages, enough for the window still to be laying out after the
  // first.
  ASSERT_GE(want.pages.size(), 6u);

  LazyRegister lazy(160);
  // Laid out only until one page exists, so the window opens mid-layout.
  lazy.firstPage();
  ReportPreviewWindow w(lazy.report);
  w.show();
  ASSERT_TRUE(w.layingOut());
  EXPECT_EQ(w.pageCount(), 1);
  // Until the last page is known, the total shows as an ellipsis, both in the status and in the
  // page's own mark, and the page is not final.
  EXPECT_EQ(w.pageStatus(), QString::fromUtf8("Лист 1 из …"));
  ASSERT_FALSE(w.pages().pageFinal(0));
  const auto early = w.pages().page(0);
  const auto mark = std::find_if(early->texts.begin(), early->texts.end(),
                                 [](const TextRun& t) { return t.text.startsWith(QString::fromUtf8("Лист ")); });
  ASSERT_NE(mark, early->texts.end());
  EXPECT_EQ(mark->text, QString::fromUtf8("Лист 1 из …")) << "provisional, not a wrong number";

  layOutInTheWindow(w);
  EXPECT_TRUE(w.pages().finished());
  EXPECT_EQ(w.pageStatus(), QString::fromUtf8("Лист 1 из ") + QString::number(want.pages.size()));
  w.lastPage();
  EXPECT_EQ(w.currentPage(), static_cast<int>(want.pages.size()));
  // Once the window has finished, its pages match prepare's report item by item.
  expectSamePages(w.pages().toReport(), want);
}

// Find counts the matches of the pages there are, and the pages laid out
// later add theirs; the page total's cells are found once they are final.
TEST(ReportPreviewWindow, FindReachesPagesLaidOutLater) {
  BankSample whole(0, 160);
  ReportPreviewWindow all(prepare(registerTemplate(), whole.data, whole.vars, whole.cb));
  // Reference counts come from a fully prepared report, where every page carries exactly one page
  // mark.
  const int names = all.find(QString::fromUtf8("иванов александр"));
  const int marks = all.find(QString::fromUtf8("Лист "));
  ASSERT_GE(names, 6);
  ASSERT_EQ(marks, all.pageCount());

  LazyRegister lazy(160);
  lazy.firstPage();
  ReportPreviewWindow w(lazy.report);
  // Only the first page exists yet, so the window finds at least one match but fewer than the
  // whole report holds.
  const int onFirstPage = w.find(QString::fromUtf8("иванов александр"));
  EXPECT_GE(onFirstPage, 1);
  EXPECT_LT(onFirstPage, names);
  EXPECT_EQ(w.currentMatchPage(), 0);
  layOutInTheWindow(w);
  // Once the rest is laid out, the count grows to the full one and the match shown stays the
  // first.
  EXPECT_EQ(w.findStatus(), QString::fromUtf8("1 из ") + QString::number(names));
  EXPECT_EQ(w.currentMatchPage(), 0) << "the match shown stays";
  // Walks every match with findNext and collects its page, so the match order built up lazily can
  // be compared with the full report's.
  const auto matchPages = [names](ReportPreviewWindow& x) {
    std::vector<int> pages{x.currentMatchPage()};
    for (int i = 1; i < names; ++i) {
      x.findNext();
      pages.push_back(x.currentMatchPage());
    }
    return pages;
  };
  all.find(QString::fromUtf8("иванов александр"));
  EXPECT_EQ(matchPages(w), matchPages(all));

  LazyRegister again(160);
  again.firstPage();
  ReportPreviewWindow v(again.report);
  // Provisional marks are not searched; once every page is final, all the marks are found.
  EXPECT_EQ(v.find(QString::fromUtf8("Лист ")), 0) << "the provisional page mark is not searched";
  layOutInTheWindow(v);
  EXPECT_EQ(v.findStatus(), QString::fromUtf8("1 из ") + QString::number(marks));
}

// Closed before the end, the window stops the layout: no record is read
// after the close, and the report is left unfinished.
TEST(ReportPreviewWindow, ClosingMidLayoutStopsIt) {
  LazyRegister lazy(400);
  lazy.firstPage();
  // The number of records read before the window opens; closing must leave it unchanged.
  const int64_t records = lazy.report.records();
  {
    ReportPreviewWindow w(lazy.report);
    w.show();
    ASSERT_TRUE(w.layingOut());
    // close stops the layout at once. Events processed afterwards, and after the window is
    // destroyed, read no further records.
    w.close();
    EXPECT_FALSE(w.layingOut());
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    EXPECT_EQ(lazy.report.records(), records);
  }
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
  EXPECT_EQ(lazy.report.records(), records);
  EXPECT_FALSE(lazy.report.finished());
}

// Saving and printing from a window that opened on the first page get every
// page, each with its final total.
TEST(ReportPreviewWindow, SaveAndPrintLayOutTheRestFirst) {
  const auto dir = freshDir("lazy-save");
  BankSample whole(0, 160);
  const PreparedReport want = prepare(registerTemplate(), whole.data, whole.vars, whole.cb);
  // The last page's mark, with both numbers equal to the final page count.
  const QString last = QString::fromUtf8("Лист %1 из %1").arg(want.pages.size());

  LazyRegister forFile(160);
  forFile.firstPage();
  ReportPreviewWindow w(forFile.report);
  // saveReport lays out the rest first, so afterwards the window is no longer laying out and the
  // file matches the whole report.
  w.saveReport(QString::fromStdString((dir / "ved.frp").string()));
  EXPECT_FALSE(w.layingOut());
  expectSamePages(PreparedReport::load(dir / "ved.frp"), want);

  LazyRegister forPdf(160);
  forPdf.firstPage();
  ReportPreviewWindow v(forPdf.report);
  v.savePdf(QString::fromStdString((dir / "ved.pdf").string()));
  EXPECT_NE(pdfText(dir / "ved.pdf").find(utf8(last)), std::string::npos);

  LazyRegister forPrinter(160);
  forPrinter.firstPage();
  ReportPreviewWindow p(forPrinter.report);
  // printReport takes p.pages() as they stand, so layOutAll is called first to give every page its
  // final total.
  ASSERT_TRUE(p.layOutAll());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((dir / "printed.pdf").string()));
  printReport(p.pages(), printer);
  const std::string printed = pdfText(dir / "printed.pdf");
  EXPECT_NE(printed.find(utf8(last)), std::string::npos);
  EXPECT_NE(printed.find(utf8(QString::fromUtf8("Лист 1 из %1").arg(want.pages.size()))), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(ReportPreviewWindow, ThousandsStandApartInPageNumbers) {
  // Thousands are grouped with U+202F, a narrow no-break space, while numbers below 1000 stay
  // plain.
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
  static const JobTemplates rep;
  ReportPreviewWindow w(prepare(rep.registerTemplate(), s.data, s.vars, s.cb));
  const int n = w.pageCount();
  ASSERT_GE(n, 6);
  w.show();
  QApplication::processEvents();
  // The total in the page status is the grouped number.
  const QString of = QString::fromUtf8(" из ") + ReportPreviewWindow::groupedNumber(n);
  EXPECT_EQ(w.pageStatus(), QString::fromUtf8("Лист 1") + of);

  const auto press = [&](const char* action) {
    // Actions are looked up by object name and triggered as a toolbar button would trigger them.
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
  // Selecting all first makes the typed 5 replace the current page number instead of adding to it.
  pageEdit->selectAll();
  QTest::keyClicks(pageEdit, QStringLiteral("5"));
  QTest::keyClick(pageEdit, Qt::Key_Return);
  EXPECT_EQ(w.currentPage(), 5);
  // A page past the end goes to the last page.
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
  // Each key goes to a different focused widget. Ctrl+Home and Ctrl+End go to the first and last
  // pages, PageDown and PageUp move by one, and each expected page follows from the one before.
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
  // Scrolling by hand makes the page most in view the current one, here the last and then the
  // first.
  bar->setValue(bar->maximum());
  EXPECT_EQ(w.currentPage(), n);
  bar->setValue(bar->minimum());
  EXPECT_EQ(w.currentPage(), 1);

  // The zoom box names the zoom shown, also after "По ширине".
  w.fitPageWidth();
  // Fitting the width leaves a zoom other than 1.0, and the box shows it rounded to a whole
  // percentage.
  EXPECT_NE(w.zoom(), 1.0);
  EXPECT_EQ(w.zoomText(), QString::number(std::lround(w.zoom() * 100)) + " %");
  w.zoomIn();
  EXPECT_EQ(w.zoomText(), QString::number(std::lround(w.zoom() * 100)) + " %");
  // Typing 80 and pressing Return sets the zoom to 0.8.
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
  // currentPage is one-based and the match page zero-based, hence the + 1.
  EXPECT_EQ(w.currentPage(), w.currentMatchPage() + 1);
  w.find(QStringLiteral("no such text"));
  EXPECT_EQ(w.findStatus(), QString::fromUtf8("не найдено"));
}

}  // namespace
}  // namespace kebank::report
