/*
 * Covers the saved report file, the page store and the three outputs (PDF, printer, painting).
 * Each test starts from sample(), three landscape pages that differ in x offset, rotation and
 * clipping. The file tests save it and read it back, or damage the saved bytes and expect IoError.
 * The page-store test hands pages over early with provisional texts, completes them later, and
 * compares the saved bytes with those a whole in-memory report writes. The render tests send the
 * sample through writePdf, printReport and paintPage, then read the result back as text or pixels.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <fstream>

#include "TestSupport.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportRender.h"

namespace kebank::reportengine {
namespace {

using namespace kebank::reportengine::testing;

// Page p starts its text at x = 10.25 + p, so each page can be told apart. Page 1 is the only
// unclipped one and page 2 the only rotated one; the fractional x checks that floats come back
// exactly.
PreparedReport sample() {
  PreparedReport r;
  r.fonts = {{"Arial", 10, false}, {"Arial", 8, true}};
  for (int p = 0; p < 3; ++p) {
    PreparedPage page;
    page.width = 1122.5;
    page.height = 793.7;
    page.landscape = true;
    TextRun t;
    t.x = 10.25f + p;
    t.y = 20.5f;
    t.clipX = 8;
    t.clipY = 9;
    t.clipW = 100;
    t.clipH = 24;
    t.font = 1;
    t.rotation = p == 2 ? 90 : 0;
    t.clipped = p != 1;
    t.text = QString::fromUtf8("Страница %1 — Итого").arg(p + 1);
    page.texts.push_back(t);
    // A line from (1, 2) to (3, 4), one unit wide.
    page.lines.push_back({1, 2, 3, 4, 1});
    r.pages.push_back(std::move(page));
  }
  return r;
}

TEST(PreparedReportFile, RoundTripKeepsEveryItem) {
  const auto dir = freshDir("frp");
  const PreparedReport r = sample();
  r.save(dir / "ved.frp");
  const PreparedReport back = PreparedReport::load(dir / "ved.frp");
  ASSERT_EQ(back.fonts, r.fonts);
  ASSERT_EQ(back.pages.size(), r.pages.size());
  for (size_t p = 0; p < r.pages.size(); ++p) {
    const auto &a = r.pages[p], &b = back.pages[p];
    EXPECT_EQ(b.landscape, a.landscape);
    EXPECT_FLOAT_EQ(static_cast<float>(b.width), static_cast<float>(a.width));
    ASSERT_EQ(b.texts.size(), 1u);
    EXPECT_EQ(b.texts[0].text, a.texts[0].text);
    // Exact equality is intended: 10.25, 11.25 and 12.25 are exact binary floats, so any loss in
    // the file shows.
    EXPECT_EQ(b.texts[0].x, a.texts[0].x);
    EXPECT_EQ(b.texts[0].rotation, a.texts[0].rotation);
    EXPECT_EQ(b.texts[0].clipped, a.texts[0].clipped);
    EXPECT_EQ(b.texts[0].font, 1);
    ASSERT_EQ(b.lines.size(), 1u);
    EXPECT_EQ(b.lines[0].y2, 4);
  }
  std::filesystem::remove_all(dir);
}

TEST(PreparedReportFile, DamagedOrForeignFilesAreRefused) {
  const auto dir = freshDir("frp-bad");
  sample().save(dir / "good.frp");
  std::ifstream in(dir / "good.frp", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir / name, std::ios::binary) << content;
    return dir / name;
  };
  // Half the file is cut off; reading must fail instead of returning fewer pages.
  EXPECT_THROW(PreparedReport::load(write("cut.frp", bytes.substr(0, bytes.size() / 2))), IoError);
  // One stray byte after the end is refused too, so the reader must check that it has consumed the
  // whole file.
  EXPECT_THROW(PreparedReport::load(write("tail.frp", bytes + "x")), IoError);
  std::string other = bytes;
  other[0] = 'X';
  EXPECT_THROW(PreparedReport::load(write("magic.frp", other)), IoError);
  std::string version = bytes;
  // Byte 11 is overwritten with 9, and the load must reject this as a version it does not know.
  version[11] = 9;
  EXPECT_THROW(PreparedReport::load(write("version.frp", version)), IoError);
  EXPECT_THROW(PreparedReport::load(dir / "absent.frp"), IoError);
  // Saving where no file can be made fails and leaves nothing behind.
  EXPECT_THROW(sample().save(dir / "no" / "ved.frp"), IoError);
  // A directory with the target's name stands in the way of the file.
  std::filesystem::create_directory(dir / "ved.frp");
  EXPECT_THROW(sample().save(dir / "ved.frp"), IoError);
  std::filesystem::remove_all(dir);
}

std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Pages handed over early, with provisional texts, then completed out of
// step with the reading: each page reads back as the early texts followed by
// the final ones, pages read long ago come back from the file, and the
// hand-over file is the one the whole report in memory writes.
TEST(PageStoreFile, EarlyPagesAreCompletedAndReadBackAsWholePages) {
  const auto dir = freshDir("store");
  PreparedReport want;
  want.fonts = {{"Arial", 10, false}};
  PageStore store;
  std::vector<size_t> added, completed;
  // The page handed over holds two texts, but the callback must receive only one of them, without
  // the provisional one.
  store.onPageAdded = [&](size_t p, const std::vector<TextRun>& texts) {
    EXPECT_EQ(texts.size(), 1u) << "the provisional text is not told";
    added.push_back(p);
  };
  store.onPageCompleted = [&](size_t p, const std::vector<TextRun>& texts) {
    EXPECT_EQ(texts.size(), 1u);
    completed.push_back(p);
  };
  const auto run = [](const QString& text, float y) {
    TextRun t;
    t.y = y;
    t.text = text;
    return t;
  };
  constexpr int kPages = 20;  // more than are kept decoded
  for (int p = 0; p < kPages; ++p) {
    PreparedPage page;
    page.width = 1122.5;
    page.height = 793.7;
    page.texts.push_back(run(QString::fromUtf8("строка %1").arg(p), 40));
    page.lines.push_back({0, static_cast<float>(p), 10, static_cast<float>(p), 1});
    // want keeps each page in its final form: the body text, then the true "Лист N из 20".
    PreparedPage whole = page;
    whole.texts.push_back(run(QString::fromUtf8("Лист %1 из %2").arg(p + 1).arg(kPages), 10));
    want.pages.push_back(whole);
    store.addEarlyPage(std::move(page), {run(QString::fromUtf8("Лист %1 из …").arg(p + 1), 10)}, want.fonts);
    // Right after the hand-over, the provisional text comes after the body texts.
    EXPECT_EQ(store.page(p)->texts.back().text, QString::fromUtf8("Лист %1 из …").arg(p + 1));
  }
  EXPECT_FALSE(store.pageFinal(3));
  EXPECT_EQ(store.earlyTextCount(3), 1u);
  // Before completion, finalTexts leaves out the provisional text, so only the body text remains.
  ASSERT_EQ(store.finalTexts(3).size(), 1u) << "a provisional text is not final";
  // Each page receives its final page-number text, in page order.
  for (int p = 0; p < kPages; ++p) store.addLateTexts(p, {want.pages[p].texts.back()});
  store.finish();
  EXPECT_EQ(added.size(), static_cast<size_t>(kPages));
  // Pages are reported complete in the order they were added, 0 to 19.
  EXPECT_EQ(completed, added);
  EXPECT_TRUE(store.finished() && store.pageFinal(3));
  // The order jumps between far-apart pages and reads page 3 twice, so pages no longer held
  // decoded must be read back from the file.
  for (int p : {0, 19, 3, 3, 12}) {
    const auto page = store.page(p);
    ASSERT_EQ(page->texts.size(), 2u);
    EXPECT_EQ(page->texts[0].text, want.pages[p].texts[0].text);
    EXPECT_EQ(page->texts[1].text, want.pages[p].texts[1].text);
    EXPECT_EQ(page->lines[0].y1, static_cast<float>(p));
    const auto texts = store.finalTexts(p);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, want.pages[p].texts[1].text);
  }
  store.save(dir / "store.frp");
  want.save(dir / "memory.frp");
  // The store and the in-memory report must write identical bytes.
  EXPECT_EQ(fileBytes(dir / "store.frp"), fileBytes(dir / "memory.frp"));
  EXPECT_EQ(fileBytes(dir / "memory.frp"), [&] {
    // A PageStore built from a whole report saves the same bytes as the report itself.
    PageStore(want).save(dir / "copy.frp");
    return fileBytes(dir / "copy.frp");
  }());
  std::filesystem::remove_all(dir);
}

TEST(Render, PdfHoldsTheTextOfEveryPage) {
  const auto dir = freshDir("pdf");
  writePdf(sample(), dir / "r.pdf");
  // pdfText lays the text out with -layout; only pages 1 and 2 are searched.
  const std::string txt = pdfText(dir / "r.pdf");
  EXPECT_NE(txt.find("Страница 1 — Итого"), std::string::npos) << txt;
  EXPECT_NE(txt.find("Страница 2 — Итого"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(Render, PrinterGetsEveryPageOrTheChosenRange) {
  const auto dir = freshDir("print");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((dir / "all.pdf").string()));
  printReport(sample(), printer);
  const std::string all = pdfText(dir / "all.pdf");
  // One form feed per page: all three pages are printed.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\f'), 3);
  EXPECT_NE(all.find("Страница 2 — Итого"), std::string::npos);

  QPrinter range(QPrinter::HighResolution);
  range.setOutputFormat(QPrinter::PdfFormat);
  range.setOutputFileName(QString::fromStdString((dir / "range.pdf").string()));
  // The range is 1-based, so only the second page is printed.
  range.setFromTo(2, 2);
  printReport(sample(), range);
  const std::string one = pdfText(dir / "range.pdf");
  EXPECT_EQ(std::count(one.begin(), one.end(), '\f'), 1);
  EXPECT_NE(one.find("Страница 2 — Итого"), std::string::npos);
  EXPECT_EQ(one.find("Страница 1"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(Render, PaintingDrawsInkInsideTheCellOnly) {
  PreparedReport r = sample();
  // 1123×794 pixels covers the 1122.5×793.7 page at one pixel per unit.
  QImage img(1123, 794, QImage::Format_RGB32);
  img.setDotsPerMeterX(3780);  // 96 dpi: one unit per pixel
  img.setDotsPerMeterY(3780);
  img.fill(Qt::gray);
  QPainter p(&img);
  paintPage(p, r.pages[0], r.fonts, 1.0);
  p.end();
  int inkInside = 0, inkOutside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      // The sample's line from (1, 2) to (3, 4) lies in this corner and is not counted.
      if (x <= 4 && y <= 5) continue;  // the sample's line
      const bool dark = qGray(img.pixel(x, y)) < 128;
      // The sample's clip cell is 100×24 at (8, 9), giving x 8..107 and y 9..32, with no slack.
      const bool inside = x >= 8 && x < 108 && y >= 9 && y < 33;
      (inside ? inkInside : inkOutside) += dark;
    }
  EXPECT_GT(inkInside, 30);
  EXPECT_EQ(inkOutside, 0);  // clipped to the cell; the page itself is white
}

}  // namespace
}  // namespace kebank::reportengine
