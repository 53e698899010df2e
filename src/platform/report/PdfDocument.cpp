#include "platform/report/PdfDocument.h"

#include <zlib.h>

#include <QDateTime>
#include <QFont>
#include <QGlyphRun>
#include <QIODevice>
#include <QImage>
#include <QPageSize>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/report/FontFile.h"
#include "platform/report/PairMetrics.h"
#include "platform/report/ReportRender.h"

namespace kebank::reportengine {
namespace {

// Glyph places come from the font metrics at this resolution, as for the
// printer: the same numbers the layout measured with.
constexpr double kDpi = 1200;
constexpr double kPointsPerPixel = 72.0 / kDpi;
// A glyph is moved explicitly only when the text's own advances have drifted
// this far (points) from the place it belongs; 0.01 pt is far below what
// print or screen can show.
constexpr double kDrift = 0.01;

// Fixed-point number without trailing zeros: the PDF number syntax. Page
// content is mostly numbers, so this avoids the general formatter.
void num(std::string& out, double v, int decimals) {
  static constexpr int64_t kScale[] = {1, 10, 100, 1000};
  const int64_t scale = kScale[decimals];
  int64_t n = std::llround(v * static_cast<double>(scale));
  if (n < 0) {
    out += '-';
    n = -n;
  }
  int64_t whole = n / scale, frac = n % scale;
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  out.append(p, buf + sizeof buf);
  if (frac == 0) return;
  while (frac % 10 == 0) {
    frac /= 10;
    --decimals;
  }
  out += '.';
  char digits[4];
  for (int i = decimals - 1; i >= 0; --i, frac /= 10) digits[i] = static_cast<char>('0' + frac % 10);
  out.append(digits, static_cast<size_t>(decimals));
}

void hex4(std::string& out, uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(v >> shift) & 0xF];
}

// Fast compression: the thread that compresses must keep up with the layout;
// on page content level 3 is markedly faster than the default 6, for a file
// about a sixth larger.
constexpr int kLevel = 3;
std::string deflate(const std::string& in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                static_cast<uLong>(in.size()), kLevel) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// A PDF text string: UTF-16BE with its byte-order mark, escaped.
std::string textString(const QString& s) {
  std::string out = "(\xFE\xFF";
  for (QChar c : s) {
    for (const char b : {static_cast<char>(c.unicode() >> 8), static_cast<char>(c.unicode() & 0xFF)}) {
      if (b == '(' || b == ')' || b == '\\') out += '\\';
      out += b;
    }
  }
  return out + ")";
}

// A face of a font as the document embeds it.
struct Face {
  std::unique_ptr<FontFile> file;
  std::vector<bool> used;
  std::vector<char32_t> unicode;  // by glyph: the character it shows, 0 unknown
  std::vector<double> widths;     // by glyph, in 1/1000 of the size, as written to /W

  double width(uint32_t g) {
    if (g >= widths.size()) return 0;
    double& w = widths[g];
    if (std::isnan(w)) w = std::round(file->advance(g) * 10000.0 / file->unitsPerEm()) / 10;
    return w;
  }
  void use(uint32_t g, char32_t ch) {
    if (g >= used.size()) return;
    used[g] = true;
    if (ch && !unicode[g]) unicode[g] = ch;
  }
};

// What the writing thread does with one page.
struct PageJob {
  enum Kind { Page, Late, Last } kind = Page;
  PreparedPage page;                        // Late: only its texts
  std::shared_ptr<const FontTable> fonts;
  double width = 0, height = 0;             // points
  size_t index = 0;                         // Late: the page the texts go on
  bool withFonts = false;                   // Last: the document is finished, its fonts go out
};

}  // namespace

struct PdfDocument::State {
  QIODevice* out = nullptr;
  QString title;

  // The caller's side.
  std::shared_ptr<const FontTable> fontsGiven;
  std::vector<std::pair<float, float>> pageSizes;  // points, for texts that come late
  int pages = 0;

  // Drawing, on the writing thread until it is joined.
  QImage device{1, 1, QImage::Format_Mono};
  FontTable fonts;
  struct Slot {
    QFont font;  // on the 1200 dpi device
    QRawFont raw;
    std::unique_ptr<PairMetrics> metrics;
    int face = -1;
    double sizePt = 0;
  };
  std::vector<Slot> perFont;
  std::vector<Face> faces;
  std::map<QString, int> faceByKey;
  std::vector<double> xs;
  std::vector<uint32_t> glyphs;
  std::vector<char32_t> chars;

  // Writing: the worker owns the output and the object table until it is joined.
  std::mutex m;
  std::condition_variable changed;
  std::deque<PageJob> queue;
  std::thread worker;
  std::string buffer;
  uint64_t written = 0;
  std::vector<uint64_t> offsets{0, 0, 0, 0, 0};  // by object number; 1..4 are fixed below
  std::vector<int> pageIds;
  std::vector<int> lateIds;  // by page, the form drawn over it when texts come late
  std::vector<bool> lateWritten;
  bool late = false;
  bool failed = false;

  static constexpr int kCatalog = 1, kPages = 2, kFonts = 3, kInfo = 4;
  static constexpr size_t kQueued = 4;

  // --- writing (worker thread until joined, then the caller's) ---
  void flush() {
    if (buffer.empty()) return;
    if (out->write(buffer.data(), static_cast<qint64>(buffer.size())) != static_cast<qint64>(buffer.size()))
      failed = true;
    written += buffer.size();
    buffer.clear();
  }
  uint64_t position() const { return written + buffer.size(); }
  int newObject() {
    offsets.push_back(0);
    return static_cast<int>(offsets.size() - 1);
  }
  void beginObject(int id) {
    offsets[static_cast<size_t>(id)] = position();
    buffer += std::to_string(id);
    buffer += " 0 obj\n";
  }
  void endObject() {
    buffer += "endobj\n";
    if (buffer.size() > (1u << 18)) flush();
  }
  void object(int id, const std::string& body) {
    beginObject(id);
    buffer += body;
    buffer += '\n';
    endObject();
  }
  // A compressed stream; extra goes into its dictionary.
  void stream(int id, const std::string& data, const std::string& extra = {}) {
    const std::string packed = deflate(data);
    if (packed.empty() && !data.empty()) failed = true;
    beginObject(id);
    buffer += "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode" + extra + " >>\nstream\n";
    buffer += packed;
    buffer += "\nendstream\n";
    endObject();
  }

  std::string box(const PageJob& job) {
    std::string b = "[0 0 ";
    num(b, job.width, 2);
    b += ' ';
    num(b, job.height, 2);
    return b + "]";
  }

  void writePage(const PageJob& job) {
    const std::string drawn = content(job.page, job.height);
    const int page = newObject(), content = newObject();
    pageIds.push_back(page);
    std::string body = "<< /Type /Page /Parent 2 0 R /MediaBox " + box(job) + " /Resources << /Font 3 0 R";
    if (late) {
      const int form = newObject();
      lateIds.push_back(form);
      lateWritten.push_back(false);
      body += " /XObject << /L " + std::to_string(form) + " 0 R >>";
    }
    body += " >> /Contents " + std::to_string(content) + " 0 R >>";
    object(page, body);
    stream(content, late ? drawn + "/L Do\n" : drawn);
  }

  void writeLate(const PageJob& job) {
    if (job.index >= lateIds.size()) return;
    std::string drawn;
    for (const TextRun& t : job.page.texts)
      if (t.font < fonts.size()) text(drawn, t, job.height);
    stream(lateIds[job.index], drawn,
           " /Type /XObject /Subtype /Form /BBox " + box(job) + " /Resources << /Font 3 0 R >>");
    lateWritten[job.index] = true;
  }

  void run() {
    for (;;) {
      PageJob job;
      {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return !queue.empty(); });
        job = std::move(queue.front());
        queue.pop_front();
        changed.notify_all();
      }
      if (job.kind == PageJob::Last) {
        // The faces go out from this thread: Qt keeps font engines per
        // thread, and they end with it.
        if (job.withFonts && !failed) {
          try {
            for (size_t i = 0; i < faces.size(); ++i) writeFont(i);
          } catch (const std::exception&) {
            failed = true;
          }
        }
        faces.clear();
        perFont.clear();
        faceByKey.clear();
        break;
      }
      if (failed) continue;  // the file is lost already: only drain the queue
      try {
        if (*job.fonts != fonts) {
          fonts = *job.fonts;
          perFont.clear();
        }
        if (job.kind == PageJob::Page) writePage(job);
        else writeLate(job);
      } catch (const std::exception&) {
        failed = true;
      }
    }
    flush();
  }

  void submit(PageJob&& job) {
    std::unique_lock lock(m);
    changed.wait(lock, [&] { return queue.size() < kQueued; });
    queue.push_back(std::move(job));
    changed.notify_all();
  }
  void stopWorker(bool withFonts) {
    if (!worker.joinable()) return;
    PageJob last;
    last.kind = PageJob::Last;
    last.withFonts = withFonts;
    submit(std::move(last));
    worker.join();
  }

  // --- drawing ---
  int faceOf(const QRawFont& raw) {
    const QString key = raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') +
                        QString::number(raw.weight()) + QLatin1Char('|') + QString::number(int(raw.style()));
    auto it = faceByKey.find(key);
    if (it != faceByKey.end()) return it->second;
    int index = -1;
    try {
      Face f;
      f.file = std::make_unique<FontFile>([raw](const char* tag) {  // the face outlives the run it came from
        const QByteArray t = raw.fontTable(tag);
        return std::string(t.constData(), static_cast<size_t>(t.size()));
      });
      const auto n = static_cast<size_t>(f.file->glyphCount());
      f.used.assign(n, false);
      f.unicode.assign(n, 0);
      f.widths.assign(n, std::nan(""));
      faces.push_back(std::move(f));
      index = static_cast<int>(faces.size() - 1);
    } catch (const std::exception&) {
      // A face whose tables cannot be read cannot be embedded: its texts are left out.
    }
    faceByKey.emplace(key, index);
    return index;
  }

  Slot& slot(uint16_t font) {
    if (perFont.size() < fonts.size()) perFont.resize(fonts.size());
    Slot& s = perFont[font];
    if (!s.metrics) {
      s.font = QFont(makeFont(fonts[font], fonts[font].sizePt), &device);
      s.raw = QRawFont::fromFont(s.font);
      s.metrics = std::make_unique<PairMetrics>(QFontMetricsF(s.font, &device));
      s.face = s.raw.isValid() ? faceOf(s.raw) : -1;
      s.sizePt = s.raw.pixelSize() * kPointsPerPixel;
    }
    return s;
  }

  // One run of glyphs of one face: BT ... ET with the glyphs at xs (points
  // from the start), the start at (x, y) in page points, upright or reading upward.
  void glyphRun(std::string& c, int face, double sizePt, double x, double y, bool upward) {
    Face& f = faces[static_cast<size_t>(face)];
    c += "BT /F";
    c += std::to_string(face + 1);
    c += ' ';
    num(c, sizePt, 3);
    c += upward ? " Tf 0 1 -1 0 " : " Tf 1 0 0 1 ";
    num(c, x, 3);
    c += ' ';
    num(c, y, 3);
    c += " Tm [<";
    double pen = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const double gap = xs[i] - pen;
      if (std::abs(gap) > kDrift) {
        // A positive number in TJ moves the next glyph back.
        const double adjust = std::round(-gap * 1000 / sizePt * 10) / 10;
        c += '>';
        num(c, adjust, 1);
        c += '<';
        pen -= adjust * sizePt / 1000;
      }
      hex4(c, glyphs[i]);
      f.use(glyphs[i], chars[i]);
      pen += f.width(glyphs[i]) * sizePt / 1000;
    }
    c += ">] TJ ET\n";
  }

  void text(std::string& c, const TextRun& t, double pageHeight) {
    Slot& s = slot(t.font);
    const double x = t.x * kPointsPerUnit, y = pageHeight - t.y * kPointsPerUnit;
    const bool upward = t.rotation == 90;
    if (t.clipped) {
      c += "q ";
      num(c, t.clipX * kPointsPerUnit, 3);
      c += ' ';
      num(c, pageHeight - (t.clipY + t.clipH) * kPointsPerUnit, 3);
      c += ' ';
      num(c, t.clipW * kPointsPerUnit, 3);
      c += ' ';
      num(c, t.clipH * kPointsPerUnit, 3);
      c += " re W n\n";
    }
    if (s.face >= 0 && PairMetrics::plain(t.text) && plainGlyphs(s, t.text)) {
      glyphRun(c, s.face, s.sizePt, x, y, upward);
    } else {
      shaped(c, s, t.text, x, y, upward);
    }
    if (t.clipped) c += "Q\n";
  }

  // Plain texts: one glyph per character, placed by the pair metrics.
  bool plainGlyphs(Slot& s, const QString& text) {
    const QList<quint32> g = s.raw.glyphIndexesForString(text);
    if (g.size() != text.size() || g.contains(0)) return false;  // a character the font lacks
    s.metrics->positions(text, xs);
    glyphs.assign(g.begin(), g.end());
    chars.resize(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
      xs[i] *= kPointsPerPixel;
      chars[i] = text[static_cast<qsizetype>(i)].unicode();
    }
    return true;
  }

  // Everything else goes through the text shaper, as the screen draws it;
  // a character the font lacks comes from the face the shaper falls back to.
  void shaped(std::string& c, Slot& s, const QString& text, double x, double y, bool upward) {
    QTextLayout layout(text, s.font, &device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return;
    const double baseline = line.ascent();
    for (const QGlyphRun& run : layout.glyphRuns()) {
      const QRawFont raw = run.rawFont();
      const int face = faceOf(raw);
      if (face < 0) continue;
      // Which character each glyph shows, from the face's own character map.
      std::map<uint32_t, char32_t> shows;
      for (char32_t ch : text.toUcs4()) {
        const QList<quint32> g = raw.glyphIndexesForString(QString::fromUcs4(&ch, 1));
        if (g.size() == 1 && g[0] != 0) shows.emplace(g[0], ch);
      }
      const QList<quint32> runGlyphs = run.glyphIndexes();
      const QList<QPointF> places = run.positions();
      if (runGlyphs.isEmpty()) continue;
      const double startX = places[0].x() * kPointsPerPixel;
      const double dy = (places[0].y() - baseline) * kPointsPerPixel;
      glyphs.assign(runGlyphs.begin(), runGlyphs.end());
      xs.resize(glyphs.size());
      chars.resize(glyphs.size());
      for (size_t i = 0; i < glyphs.size(); ++i) {
        xs[i] = places[static_cast<qsizetype>(i)].x() * kPointsPerPixel - startX;
        auto it = shows.find(glyphs[i]);
        chars[i] = it == shows.end() ? 0 : it->second;
      }
      const double sx = upward ? x + dy : x + startX, sy = upward ? y + startX : y - dy;
      glyphRun(c, face, raw.pixelSize() * kPointsPerPixel, sx, sy, upward);
    }
  }

  std::string content(const PreparedPage& page, double height) {
    std::string c;
    c.reserve(16384);
    c += "2 J\n";  // square line ends, as the screen draws cell borders
    for (size_t i = 0; i < page.lines.size();) {
      const float width = page.lines[i].width;
      num(c, width * kPointsPerUnit, 3);
      c += " w\n";
      for (; i < page.lines.size() && page.lines[i].width == width; ++i) {
        const LineItem& l = page.lines[i];
        num(c, l.x1 * kPointsPerUnit, 2);
        c += ' ';
        num(c, height - l.y1 * kPointsPerUnit, 2);
        c += " m ";
        num(c, l.x2 * kPointsPerUnit, 2);
        c += ' ';
        num(c, height - l.y2 * kPointsPerUnit, 2);
        c += " l\n";
      }
      c += "S\n";
    }
    for (const TextRun& t : page.texts)
      if (t.font < fonts.size()) text(c, t, height);
    return c;
  }

  // --- fonts, after the last page ---
  void writeFont(size_t index) {
    Face& f = faces[index];
    const FontFile& file = *f.file;
    const bool trueType = file.trueTypeOutlines();
    const double unit = 1000.0 / file.unitsPerEm();

    // Subset tag: six capitals from the face and its glyphs, so that two
    // different subsets of one face never share a name.
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint64_t v) { hash = (hash ^ v) * 1099511628211ull; };
    for (char ch : file.postScriptName()) mix(static_cast<unsigned char>(ch));
    for (size_t g = 0; g < f.used.size(); ++g)
      if (f.used[g]) mix(g);
    std::string name;
    for (int i = 0; i < 6; ++i, hash /= 26) name += static_cast<char>('A' + hash % 26);
    std::string ps = file.postScriptName();
    if (ps.empty()) ps = "Font" + std::to_string(index + 1);
    name += '+' + ps;

    const int type0 = newObject(), cid = newObject(), descriptor = newObject(), program = newObject(),
              toUnicode = newObject();
    fontIds.push_back(type0);

    object(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
                      std::to_string(cid) + " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>");

    std::string w = "[";
    for (size_t g = 0; g < f.used.size();) {
      if (!f.used[g]) {
        ++g;
        continue;
      }
      w += std::to_string(g) + " [";
      for (; g < f.used.size() && f.used[g]; ++g) {
        num(w, f.width(static_cast<uint32_t>(g)), 1);
        w += ' ';
      }
      w += "] ";
    }
    w += "]";
    object(cid, std::string("<< /Type /Font /Subtype ") + (trueType ? "/CIDFontType2" : "/CIDFontType0") +
                    " /BaseFont /" + name +
                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                    std::to_string(descriptor) + " 0 R /W " + w + (trueType ? " /CIDToGIDMap /Identity" : "") + " >>");

    std::string d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
    for (int i = 0; i < 4; ++i) {
      num(d, file.bbox()[i] * unit, 2);
      d += i < 3 ? " " : "]";
    }
    d += " /ItalicAngle 0 /Ascent ";
    num(d, file.ascender() * unit, 2);
    d += " /Descent ";
    num(d, file.descender() * unit, 2);
    d += " /CapHeight ";
    num(d, file.ascender() * unit, 2);
    d += file.bold() ? " /StemV 120" : " /StemV 80";
    d += (trueType ? " /FontFile2 " : " /FontFile3 ") + std::to_string(program) + " 0 R >>";
    object(descriptor, d);

    const std::string bytes = trueType ? file.subset(f.used) : file.whole();
    stream(program, bytes,
           trueType ? " /Length1 " + std::to_string(bytes.size()) : std::string(" /Subtype /OpenType"));

    std::vector<std::pair<uint32_t, char32_t>> map;
    for (size_t g = 0; g < f.used.size(); ++g)
      if (f.used[g] && f.unicode[g]) map.emplace_back(static_cast<uint32_t>(g), f.unicode[g]);
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (size_t i = 0; i < map.size(); i += 100) {
      const size_t n = std::min<size_t>(100, map.size() - i);
      cmap += std::to_string(n) + " beginbfchar\n";
      for (size_t k = i; k < i + n; ++k) {
        cmap += '<';
        hex4(cmap, map[k].first);
        cmap += "> <";
        const char32_t ch = map[k].second;
        if (ch > 0xFFFF) {
          hex4(cmap, 0xD800 + ((ch - 0x10000) >> 10));
          hex4(cmap, 0xDC00 + ((ch - 0x10000) & 0x3FF));
        } else {
          hex4(cmap, ch);
        }
        cmap += ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    stream(toUnicode, cmap);
  }
  std::vector<int> fontIds;
};

PdfDocument::PdfDocument(QIODevice& out, const QString& title) : s_(std::make_unique<State>()) {
  s_->out = &out;
  s_->title = title;
  s_->device.setDotsPerMeterX(static_cast<int>(std::lround(kDpi / 0.0254)));
  s_->device.setDotsPerMeterY(static_cast<int>(std::lround(kDpi / 0.0254)));
  s_->buffer = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  s_->worker = std::thread([this] { s_->run(); });
}

PdfDocument::~PdfDocument() { s_->stopWorker(false); }

int PdfDocument::pageCount() const { return s_->pages; }

void PdfDocument::setFonts(const FontTable& fonts) {
  if (!s_->fontsGiven || *s_->fontsGiven != fonts) s_->fontsGiven = std::make_shared<const FontTable>(fonts);
}

void PdfDocument::addPage(PreparedPage&& page, const FontTable& fonts) {
  setFonts(fonts);
  const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
  PageJob job;
  job.width = page.landscape ? a4.height() : a4.width();
  job.height = page.landscape ? a4.width() : a4.height();
  job.page = std::move(page);
  job.fonts = s_->fontsGiven;
  if (s_->late) s_->pageSizes.emplace_back(static_cast<float>(job.width), static_cast<float>(job.height));
  s_->submit(std::move(job));
  ++s_->pages;
}

void PdfDocument::addPage(const PreparedPage& page, const FontTable& fonts) { addPage(PreparedPage(page), fonts); }

void PdfDocument::expectLateTexts() {
  if (s_->pages == 0) s_->late = true;
}

void PdfDocument::addLateTexts(size_t page, std::vector<TextRun>&& texts) {
  if (!s_->late || page >= s_->pageSizes.size()) return;
  PageJob job;
  job.kind = PageJob::Late;
  job.index = page;
  job.width = s_->pageSizes[page].first;
  job.height = s_->pageSizes[page].second;
  job.page.texts = std::move(texts);
  job.fonts = s_->fontsGiven;
  s_->submit(std::move(job));
}

bool PdfDocument::finish() {
  State& s = *s_;
  s.stopWorker(true);
  // A page whose late texts never came still needs its form.
  for (size_t p = 0; p < s.lateIds.size(); ++p)
    if (!s.lateWritten[p]) s.stream(s.lateIds[p], {}, " /Type /XObject /Subtype /Form /BBox [0 0 1 1]");
  std::string fonts = "<< ";
  for (size_t i = 0; i < s.fontIds.size(); ++i)
    fonts += "/F" + std::to_string(i + 1) + ' ' + std::to_string(s.fontIds[i]) + " 0 R ";
  s.object(State::kFonts, fonts + ">>");
  std::string kids = "<< /Type /Pages /Kids [";
  for (size_t i = 0; i < s.pageIds.size(); ++i) kids += (i % 16 ? " " : "\n") + std::to_string(s.pageIds[i]) + " 0 R";
  s.object(State::kPages, kids + "] /Count " + std::to_string(s.pageIds.size()) + " >>");
  s.object(State::kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
  const QString date = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
  s.object(State::kInfo, "<< /Title " + textString(s.title) + " /Creator " + textString(QStringLiteral("KeBank")) +
                             " /Producer " + textString(QStringLiteral("KeBank")) + " /CreationDate (D:" +
                             date.toStdString() + "Z) >>");
  const uint64_t xref = s.position();
  s.buffer += "xref\n0 " + std::to_string(s.offsets.size()) + "\n0000000000 65535 f \n";
  for (size_t i = 1; i < s.offsets.size(); ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(s.offsets[i]));
    s.buffer += line;
  }
  s.buffer += "trailer\n<< /Size " + std::to_string(s.offsets.size()) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
              std::to_string(xref) + "\n%%EOF\n";
  s.flush();
  return !s.failed;
}

}  // namespace kebank::reportengine
