/*
 * Paints prepared pages on any QPainter device and writes them out as PDF or to a printer.
 * paintPage draws a page in three passes (white background, border lines grouped by width, then
 * text runs) with every coordinate multiplied by the caller's scale. PdfPageSink keeps a path, a
 * QSaveFile and a PdfDocument in its State. The constructor opens the file, pages are then added
 * one at a time, and finish() closes the document and commits the file. The writePdf and
 * printReport functions drive a sink or a painter over every page of a report.
 */
#include "platform/report/ReportRender.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>

#include "platform/report/PdfDocument.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

namespace kebank::reportengine {

// PreferNoHinting asks for unhinted glyph outlines, so text metrics scale with the size instead of
// snapping to the device's pixel grid.
QFont makeFont(const FontSpec& spec, double pointSize) {
  QFont f(QString::fromStdString(spec.family));
  f.setPointSizeF(pointSize);
  f.setBold(spec.bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

void paintPage(QPainter& p, const PreparedPage& page, const FontTable& fonts, double scale) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const double dpi = p.device()->logicalDpiY();
  // Font size in device points so that its height in device pixels is
  // sizePt * (96 / 72) * scale: report points at the report's zoom.
  std::vector<QFont> qfonts;
  qfonts.reserve(fonts.size());
  // A 600 dpi printer has scale 600 / 96 = 6.25, so a 10 pt font gets 10 * 96 * 6.25 / 600 = 10
  // device points. A 96 dpi screen at zoom 2 gets 10 * 96 * 2 / 96 = 20.
  for (const auto& f : fonts) qfonts.push_back(makeFont(f, f.sizePt * kUnitsPerInch * scale / dpi));

  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // The background rectangle covers the whole page in device pixels, drawn with no pen so it has
  // no outline.
  p.drawRect(QRectF(0, 0, page.width * scale, page.height * scale));

  // Lines of one width go out in one call: one path to stroke instead of one
  // per line (a register page has hundreds of cell borders).
  QPen pen(Qt::black);
  pen.setCapStyle(Qt::SquareCap);
  std::vector<QLineF> run;
  run.reserve(page.lines.size());
  // Only adjacent lines of equal width are merged, so drawing order is kept. Widths that alternate
  // start a new run each time. The inner loop always takes at least line i, so i advances on every
  // pass.
  for (size_t i = 0; i < page.lines.size();) {
    const float width = page.lines[i].width;
    run.clear();
    for (; i < page.lines.size() && page.lines[i].width == width; ++i) {
      const LineItem& l = page.lines[i];
      run.emplace_back(l.x1 * scale, l.y1 * scale, l.x2 * scale, l.y2 * scale);
    }
    pen.setWidthF(width * scale);
    p.setPen(pen);
    p.drawLines(run.data(), static_cast<int>(run.size()));
  }
  p.setPen(Qt::black);
  // -1 matches no index, so the first text always sets a font. After that the font changes only
  // when the index changes. Texts with an index outside the font table are skipped.
  int currentFont = -1;
  for (const auto& t : page.texts) {
    if (t.font >= qfonts.size()) continue;
    if (t.font != currentFont) {
      p.setFont(qfonts[t.font]);
      currentFont = t.font;
    }
    // Unclipped, unrotated text skips the save/restore pair, which is the common case.
    if (!t.clipped && t.rotation == 0) {
      p.drawText(QPointF(t.x * scale, t.y * scale), t.text);
      continue;
    }
    p.save();
    // The clip rectangle is set before translate, so it is in page coordinates. The text itself is
    // drawn relative to its anchor.
    if (t.clipped) p.setClipRect(QRectF(t.clipX * scale, t.clipY * scale, t.clipW * scale, t.clipH * scale));
    p.translate(t.x * scale, t.y * scale);
    // Rotating by -90 turns the text counter-clockwise so it reads upward. Any other rotation
    // value is drawn unrotated at the anchor.
    if (t.rotation == 90) p.rotate(-90);
    p.drawText(QPointF(0, 0), t.text);
    p.restore();
  }
  p.restore();
}

namespace {
// A4 paper with zero margins in the page's orientation. With setFullPage(true), the painter origin
// is then the paper corner.
QPageLayout layoutFor(const PreparedPage& page) {
  return QPageLayout(QPageSize(QPageSize::A4), page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
}
}  // namespace

struct PdfPageSink::State {
  std::filesystem::path path;
  // QSaveFile writes to a temporary file. Only commit() makes it appear under the final name.
  QSaveFile file;
  std::unique_ptr<PdfDocument> document;  // before the file goes: it may still be writing to it
};

// Throws IoError naming the path when the file cannot be opened. In that case no document is
// created.
PdfPageSink::PdfPageSink(const std::filesystem::path& path, const QString& title) : s_(std::make_unique<State>()) {
  s_->path = path;
  s_->file.setFileName(QString::fromStdString(path.string()));
  if (!s_->file.open(QIODevice::WriteOnly))
    throw IoError(text::w("Не удалось записать файл ") + os::shownNative(path));
  s_->document = std::make_unique<PdfDocument>(s_->file, title);
}

// The document goes first so it stops writing before cancelWriting discards the temporary file.
PdfPageSink::~PdfPageSink() {
  s_->document.reset();
  s_->file.cancelWriting();  // no-op after a successful finish()
}

int PdfPageSink::pageCount() const { return s_->document->pageCount(); }

// addPage takes the page by move, while writePage hands the document a const reference.
void PdfPageSink::addPage(PreparedPage&& page, const FontTable& fonts) { s_->document->addPage(std::move(page), fonts); }

void PdfPageSink::writePage(const PreparedPage& page, const FontTable& fonts) { s_->document->addPage(page, fonts); }

bool PdfPageSink::expectLateTexts() {
  s_->document->expectLateTexts();
  // Always true: this sink accepts texts added to earlier pages later.
  return true;
}

void PdfPageSink::addLateTexts(size_t page, std::vector<TextRun>&& texts) { s_->document->addLateTexts(page, std::move(texts)); }

void PdfPageSink::fontsChanged(const FontTable& fonts) { s_->document->setFonts(fonts); }

void PdfPageSink::finish() {
  if (s_->document->pageCount() == 0) {
    // A report always has a page; an empty PDF would still be a valid file.
    PreparedPage blank;
    // 210 mm / 25.4 * 96 = 793.7 units by 1122.5 units: a blank A4 portrait page.
    blank.width = 210.0 / 25.4 * kUnitsPerInch;
    blank.height = 297.0 / 25.4 * kUnitsPerInch;
    writePage(blank, {});
  }
  const bool written = s_->document->finish();
  // Any of three failures throws: the document failing to finish, a write error on the file, or
  // commit failing. commit is reached only after the first two checks pass.
  if (!written || s_->file.error() != QFileDevice::NoError || !s_->file.commit())
    throw IoError(text::w("Не удалось записать файл ") + os::shownNative(s_->path));
}

void writePdf(const PreparedReport& report, const std::filesystem::path& path, const QString& title) {
  // If a page throws, the sink's destructor cancels the file, so no partial PDF is left.
  PdfPageSink sink(path, title);
  for (const auto& page : report.pages) sink.writePage(page, report.fonts);
  sink.finish();
}

void writePdf(const PageStore& pages, const std::filesystem::path& path, const QString& title) {
  PdfPageSink sink(path, title);
  for (size_t i = 0; i < pages.pageCount(); ++i) {
    // Each page is copied out of the store and then moved into the sink.
    PreparedPage page = *pages.page(i);
    sink.addPage(std::move(page), pages.fonts());
  }
  sink.finish();
}

void printReport(const PageStore& pages, QPrinter& printer) {
  const int count = static_cast<int>(pages.pageCount());
  // An empty store returns before the printer is touched, so no job is started.
  if (count == 0) return;
  printer.setFullPage(true);
  // A fromPage or toPage of 0 means no range was chosen. With 5 pages, 0..0 becomes 1..5 and 2..9
  // becomes 2..5.
  int from = printer.fromPage(), to = printer.toPage();
  if (from <= 0) from = 1;
  if (to <= 0 || to > count) to = count;
  // The first page's layout must be set before begin(), because begin() starts that page.
  printer.setPageLayout(layoutFor(*pages.page(from - 1)));
  QPainter p;
  if (!p.begin(&printer)) throw IoError(text::w("Не удалось начать печать"));
  // Printer pixels per report unit, e.g. 600 / 96 = 6.25.
  const double scale = printer.resolution() / kUnitsPerInch;
  for (int i = from; i <= to; ++i) {
    const auto page = pages.page(i - 1);
    if (i > from) {
      // Each later page gets its own orientation before newPage() starts it.
      printer.setPageLayout(layoutFor(*page));
      printer.newPage();
    }
    paintPage(p, *page, pages.fonts(), scale);
  }
  p.end();
}

void printReport(const PreparedReport& report, QPrinter& printer) { printReport(PageStore(report), printer); }

}  // namespace kebank::reportengine
