// The PDF writer: fonts cut down to the glyphs used and still whole for
// those glyphs, text that can be searched (shaped, fallback and rotated text
// included), drawing kept inside clipped cells, and a readable file however
// few pages there are.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>

#include "TestSupport.h"
#include "platform/report/FontFile.h"
#include "platform/report/ReportRender.h"

namespace kebank::reportengine {
namespace {

using namespace kebank::reportengine::testing;

// The pixel size of 100 is used again when the subset is reloaded, so glyph outlines from the two
// fonts can be compared directly.
QRawFont rawFont(const char* family, bool bold = false) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(100);
  f.setBold(bold);
  return QRawFont::fromFont(f);
}

// The table reader captures raw by reference, so it is valid only while raw lives; an absent table
// comes back as an empty string.
FontFile fontFile(const QRawFont& raw) {
  return FontFile([&raw](const char* tag) {
    const QByteArray t = raw.fontTable(tag);
    // The size is passed explicitly, so zero bytes inside binary tables are kept.
    return std::string(t.constData(), static_cast<size_t>(t.size()));
  });
}

// value(0) returns glyph 0 when the character maps to no glyph at all.
quint32 glyphOf(const QRawFont& raw, QChar c) { return raw.glyphIndexesForString(QString(c)).value(0); }

TEST(FontFile, SubsetKeepsTheUsedGlyphsWholeAndDropsTheRest) {
  const QRawFont raw = rawFont("Arial");
  ASSERT_TRUE(raw.isValid());
  const FontFile file = fontFile(raw);
  ASSERT_TRUE(file.trueTypeOutlines());
  // "Й" and "ё" are usually built from other glyphs (a letter and a mark).
  const QString used = QString::fromUtf8("ЙёР7");
  // Indexed by glyph id, so every marked glyph must be below glyphCount().
  std::vector<bool> marks(static_cast<size_t>(file.glyphCount()), false);
  for (QChar c : used) marks[glyphOf(raw, c)] = true;
  const std::string bytes = file.subset(marks);

  // The checksum of a whole font file comes to this constant.
  uint32_t sum = 0;
  // Sums the file as big-endian 32-bit words and lets the sum wrap. "i + 3 < size" skips a tail
  // shorter than four bytes, which is why the length is checked to be a multiple of four.
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    sum += (uint32_t(uint8_t(bytes[i])) << 24) | (uint32_t(uint8_t(bytes[i + 1])) << 16) |
           (uint32_t(uint8_t(bytes[i + 2])) << 8) | uint8_t(bytes[i + 3]);
  EXPECT_EQ(bytes.size() % 4, 0u);
  EXPECT_EQ(sum, 0xB1B0AFBAu);

  // The subset is parsed again as a font of its own, so any damage the checksum did not catch
  // shows up here as an invalid font or a missing outline.
  const QRawFont cut = QRawFont(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), 100);
  ASSERT_TRUE(cut.isValid());
  for (QChar c : used) {
    const quint32 g = glyphOf(raw, c);
    // A composite glyph whose parts were dropped would come back empty or smaller, so the box must
    // match the original to 0.01 on every side.
    const QRectF was = raw.pathForGlyph(g).boundingRect(), now = cut.pathForGlyph(g).boundingRect();
    EXPECT_FALSE(now.isEmpty()) << QString(c).toStdString();
    EXPECT_NEAR(now.left(), was.left(), 0.01) << QString(c).toStdString();
    EXPECT_NEAR(now.top(), was.top(), 0.01) << QString(c).toStdString();
    EXPECT_NEAR(now.width(), was.width(), 0.01) << QString(c).toStdString();
    EXPECT_NEAR(now.height(), was.height(), 0.01) << QString(c).toStdString();
    EXPECT_EQ(file.advance(g), fontFile(cut).advance(g));
  }
  // 'Z' was not marked, so its outline must be gone from the subset even though its glyph index
  // still resolves in the original.
  EXPECT_TRUE(cut.pathForGlyph(glyphOf(raw, QLatin1Char('Z'))).isEmpty());
  // Marking every glyph gives the full-size subset; keeping four glyphs must take less than a
  // quarter of that.
  EXPECT_LT(bytes.size(), file.subset(std::vector<bool>(marks.size(), true)).size() / 4);
}

TEST(FontFile, DamagedTablesAreRefused) {
  const QRawFont raw = rawFont("Arial");
  // An empty result for every tag means no tables at all.
  EXPECT_THROW(FontFile([](const char*) { return std::string(); }), std::runtime_error);
  // Only "loca" is cut, to 8 bytes, and every other table is returned whole.
  EXPECT_THROW(FontFile([&raw](const char* tag) {
                 const QByteArray t = raw.fontTable(tag);
                 // a glyph index cut short
                 return std::string(t.constData(), static_cast<size_t>(std::string(tag) == "loca" ? 8 : t.size()));
               }),
               std::runtime_error);
}

// Returns an empty string on failure to start, on a 30-second timeout or on a non-zero exit, so a
// missing tool makes the checks that follow fail instead of crash.
QString run(const QString& program, const QStringList& args) {
  QProcess proc;
  proc.start(program, args);
  if (!proc.waitForFinished(30000) || proc.exitCode() != 0) return {};
  return QString::fromUtf8(proc.readAllStandardOutput());
}

// Every test page has the same size; the drawing tests only inspect its top-left corner.
PreparedPage page(std::initializer_list<TextRun> texts) {
  PreparedPage p;
  p.width = 793.7;
  p.height = 1122.5;
  p.texts = texts;
  return p;
}

// font is an index into the FontTable handed to writePage together with the page.
TextRun text(float x, float y, const char* s, uint16_t font = 0) {
  TextRun t;
  t.x = x;
  t.y = y;
  t.font = font;
  t.text = QString::fromUtf8(s);
  return t;
}

TEST(PdfDocument, EveryKindOfTextCanBeFoundInTheFile) {
  const auto dir = freshDir("pdfdoc-text");
  TextRun up = text(300, 600, "Подпись вверх");
  up.rotation = 90;
  PdfPageSink sink(dir / "t.pdf", QStringLiteral("Проба"));
  // Index 0 is the regular face at size 10 and index 1 the bold face at size 12, which "Итого"
  // uses.
  const FontTable fonts = {{"Arial", 10, false}, {"Arial", 12, true}};
  sink.writePage(page({text(50, 50, "Ведомость № 17 от 10.12.2026"), text(50, 80, "Итого: 1 234,56", 1),
                       text(50, 110, "Office staff: fine (Latin)"), text(50, 140, "Галочка ✓ и звезда ★"), up}),
                 fonts);
  // A second page is written so the page count and the page breaks below can be checked.
  sink.writePage(page({text(50, 50, "Лист 2")}), fonts);
  sink.finish();
  const QString pdf = QString::fromStdString((dir / "t.pdf").string());
  // -raw keeps the content-stream order, and "-" sends the text to stdout.
  const QString all = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
  // Runs of other faces and upward text may come out as lines of their own.
  for (const char* s : {"Ведомость № 17 от 10.12.2026", "Итого: 1 234,56", "Office staff: fine (Latin)", "Галочка",
                        "✓", "★", "Подпись", "вверх", "Лист 2"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(s))) << s << "\n" << all.toStdString();
  // pdftotext ends each page with a form feed, so two pages give two of them.
  EXPECT_EQ(all.count(QLatin1Char('\f')), 2);

  // Every face drawn is embedded; the marks come from a face the shaper falls back to.
  const QStringList faces = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  EXPECT_GE(faces.size(), 3) << faces.join(QLatin1Char('\n')).toStdString();
  for (const QString& f : faces) {
    // The three columns are embedded, subset and Unicode map. A face may be embedded whole ("no"
    // subset), but it must always be embedded and carry a Unicode map.
    EXPECT_TRUE(f.contains(QStringLiteral(" yes yes yes ")) || f.contains(QStringLiteral(" yes no yes ")))
        << f.toStdString();
    // Subset faces carry a name prefix of six capital letters followed by '+'.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")).match(f).hasMatch()) << f.toStdString();
  }
  const QString info = run(QStringLiteral("pdfinfo"), {pdf});
  // The title passed to the sink must reach the document information.
  EXPECT_TRUE(info.contains(QStringLiteral("Проба"))) << info.toStdString();
  std::filesystem::remove_all(dir);
}

// Page 1 of a PDF as a picture at 96 dpi: one pixel per report unit.
QImage picture(const std::filesystem::path& pdf) {
  // With -singlefile, pdftoppm appends ".png" to this root, which is why the file is read back
  // under that name.
  const auto png = pdf.parent_path() / "page";
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                   QStringLiteral("-singlefile"), QString::fromStdString(pdf.string()),
                                   QString::fromStdString(png.string())});
  return QImage(QString::fromStdString(png.string() + ".png"));
}

TEST(PdfDocument, ClippedTextInksItsCellOnly) {
  const auto dir = freshDir("pdfdoc-clip");
  for (const int rotation : {0, 90}) {
    SCOPED_TRACE(rotation);
    // For rotation 0 the cell is 120×30 at (10, 40); for rotation 90 it is 60×120. Either way the
    // text is longer than the cell.
    TextRun t = text(rotation ? 60 : 20, rotation ? 150 : 60, "Очень длинная фамилия, шире ячейки");
    t.rotation = static_cast<int16_t>(rotation);
    t.clipped = true;
    t.clipX = 10;
    t.clipY = 40;
    t.clipW = rotation ? 60 : 120;
    t.clipH = rotation ? 120 : 30;
    PdfPageSink sink(dir / "c.pdf");
    sink.writePage(page({t}), {{"Arial", 14, false}});
    sink.finish();
    const QImage img = picture(dir / "c.pdf");
    ASSERT_FALSE(img.isNull());
    int inside = 0, outside = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        const bool dark = qGray(img.pixel(x, y)) < 160;
        // One pixel of slack on each side allows for anti-aliasing at the cell edges. For rotation
        // 0 the window is x 9..130 and y 39..70.
        const bool in = x >= t.clipX - 1 && x <= t.clipX + t.clipW && y >= t.clipY - 1 && y <= t.clipY + t.clipH;
        (in ? inside : outside) += dark;
      }
    // Requiring ink inside keeps the test from passing when nothing is drawn at all.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
  }
  std::filesystem::remove_all(dir);
}

TEST(PdfDocument, LinesAreDrawnWhereThePageSays) {
  const auto dir = freshDir("pdfdoc-lines");
  PreparedPage p = page({});
  // Each line is x1, y1, x2, y2, width: two one-unit lines meeting at (100, 100) and a three-unit
  // line at y = 250.
  p.lines = {{100, 100, 300, 100, 1}, {100, 100, 100, 200, 1}, {50, 250, 350, 250, 3}};
  PdfPageSink sink(dir / "l.pdf");
  sink.writePage(p, {});
  sink.finish();
  const QImage img = picture(dir / "l.pdf");
  ASSERT_FALSE(img.isNull());
  // A one-unit line may fall between two pixel rows: look at the row either side.
  auto dark = [&img](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      if (qGray(img.pixel(x, y + dy)) < 200) return true;
    return false;
  };
  EXPECT_TRUE(dark(200, 100));
  EXPECT_TRUE(dark(100, 150));
  // Both ends of the thick line are probed, 60 and 340, near x1 = 50 and x2 = 350.
  EXPECT_TRUE(dark(60, 250) && dark(340, 251));
  // (200, 150) lies inside the corner of the two thin lines, where nothing is drawn.
  EXPECT_FALSE(dark(200, 150));
  // Row 104 is four rows below the line at y = 100, outside the ±1 window, so a line drawn too
  // thick or too low is caught.
  EXPECT_FALSE(dark(200, 104));
  std::filesystem::remove_all(dir);
}

TEST(PdfDocument, AReportWithoutPagesStillGivesAReadableFile) {
  const auto dir = freshDir("pdfdoc-empty");
  PdfPageSink sink(dir / "e.pdf");
  sink.finish();
  EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {QString::fromStdString((dir / "e.pdf").string())})
                  .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
  std::filesystem::remove_all(dir);
}

TEST(PdfDocument, AnUnfinishedSinkLeavesNoFile) {
  const auto dir = freshDir("pdfdoc-unfinished");
  {
    PdfPageSink sink(dir / "u.pdf");
    sink.writePage(page({text(50, 50, "Черновик")}), {{"Arial", 10, false}});
  }
  // A sink destroyed without finish() leaves no file at all, not even a partial one.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kebank::reportengine
