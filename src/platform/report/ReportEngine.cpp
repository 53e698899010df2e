// Band layout: measuring and wrapping cell texts, page breaks, frames.
//
// Text metrics come from one reference device at 1200 dpi with hinting off,
// and every run is placed here (wrapped, aligned, on its baseline), so the
// painters only draw what is decided once: the screen, the printer and PDF
// agree on lines and page breaks.
#include "platform/report/ReportEngine.h"

#include <QFontMetricsF>
#include <QImage>
#include <array>
#include <cmath>
#include <unordered_set>

#include "platform/report/ReportRender.h"
#include "platform/text/CodePage.h"

namespace kebank::report {

QString fromCp1251(std::string_view s) {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const char c = static_cast<char>(i);
      const QString q = QString::fromStdString(text::cp1251ToUtf8(std::string_view(&c, 1)));
      t[i] = q.isEmpty() ? u'?' : q.at(0).unicode();
    }
    return t;
  }();
  QString out(static_cast<qsizetype>(s.size()), Qt::Uninitialized);
  QChar* d = out.data();
  for (size_t i = 0; i < s.size(); ++i) d[i] = QChar(table[static_cast<unsigned char>(s[i])]);
  return out;
}

namespace {

constexpr double kMeasureDpi = 1200;
constexpr double kToUnits = kUnitsPerInch / kMeasureDpi;
constexpr double kPadX = 2;      // inner gap left and right of a cell's text
constexpr double kPadY = 1;      // above and below
constexpr double kPadRotated = 0.5;  // along turned text: narrow columns need every unit
constexpr double kLineWidth = 1; // frame lines
constexpr double kEps = 0.01;

struct FontMetrics {
  std::unique_ptr<QFontMetricsF> fm;
  double lineHeight = 0, ascent = 0;
  double width(const QString& s) const { return fm->horizontalAdvance(s) * kToUnits; }
};

using LineKey = std::array<int64_t, 4>;
struct LineKeyHash {
  size_t operator()(const LineKey& k) const {
    uint64_t h = 1469598103934665603u;
    for (int64_t v : k) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211u;
    return static_cast<size_t>(h);
  }
};

struct LaidCell {
  const CellTemplate* cell = nullptr;
  std::vector<QString> lines;
  std::vector<double> widths;
  uint16_t font = 0;
  double need = 0;  // height the text needs in the cell's own direction
};

class Layout {
 public:
  Layout(const ReportTemplate& t, ReportVariables& vars, const PrepareCallbacks& cb, PageSink& sink)
      : t_(t), vars_(vars), cb_(cb), sink_(sink) {
    measureDevice_ = QImage(1, 1, QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
    measureDevice_.setDotsPerMeterX(dpm);
    measureDevice_.setDotsPerMeterY(dpm);
    for (const auto& name : t.symbols.variables) slots_.push_back(vars.slot(name));
    sums_.assign(t.symbols.sums.size(), Value::integer(0));
    ctx_.vars = &vars_;
    ctx_.varSlots = &slots_;
    ctx_.symbols = &t_.symbols;
    ctx_.fields = &cb_.fields;
    ctx_.userFunction = &cb_.userFunction;
    ctx_.sums = &sums_;
    title_ = t.band(BandKind::ReportTitle);
    header_ = t.band(BandKind::PageHeader);
    master_ = t.band(BandKind::MasterData);
    summary_ = t.band(BandKind::ReportSummary);
    bottom_ = t.page.height - t.page.marginBottom;
  }

  int run(DataSet& data) {
    startPage();
    std::vector<LaidCell> laid;
    data.first();
    if (cb_.onRecord) cb_.onRecord();
    while (!data.eof()) {
      ctx_.line += 1;
      for (const auto& e : master_->beforeRow) e.evaluate(ctx_);
      const double h = measureBand(*master_, laid);
      const bool fresh = !pageHasRows_;
      if (!fresh) {
        bool breakNow = y_ + h > bottom_ + kEps;
        if (!breakNow && !master_->keepWithSummary.empty()) {
          const double summaryH = summary_ ? summary_->height : 0;
          breakNow = y_ + h + summaryH > bottom_ + kEps && master_->keepWithSummary.evaluate(ctx_).asBool();
        }
        if (breakNow) startPage();
      }
      placeBand(*master_, laid, h);
      pageHasRows_ = true;
      accumulate();
      if (cb_.onRow) cb_.onRow(ctx_.line);
      data.next();
      if (cb_.onRecord) cb_.onRecord();
    }
    if (summary_) {
      const double h = measureBand(*summary_, laid);
      if (y_ + h > bottom_ + kEps && (pageHasRows_ || y_ > contentTop_ + kEps)) startPage();
      placeBand(*summary_, laid, h);
    }
    flushPage();
    return pages_;
  }

 private:
  const ReportTemplate& t_;
  ReportVariables& vars_;
  const PrepareCallbacks& cb_;
  PageSink& sink_;
  QImage measureDevice_;
  std::vector<size_t> slots_;
  std::vector<Value> sums_;
  EvalContext ctx_;
  const BandTemplate *title_ = nullptr, *header_ = nullptr, *master_ = nullptr, *summary_ = nullptr;
  FontTable fonts_;
  std::vector<FontMetrics> metrics_;
  PreparedPage page_;
  std::unordered_set<LineKey, LineKeyHash> pageLines_;
  bool hasPage_ = false, pageHasRows_ = false;
  int pages_ = 0;
  double y_ = 0, bottom_ = 0, contentTop_ = 0;

  uint16_t fontIndex(const FontSpec& f) {
    for (size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i] == f) return static_cast<uint16_t>(i);
    fonts_.push_back(f);
    FontMetrics m;
    m.fm = std::make_unique<QFontMetricsF>(makeFont(f, f.sizePt), &measureDevice_);
    m.lineHeight = m.fm->height() * kToUnits;
    m.ascent = m.fm->ascent() * kToUnits;
    metrics_.push_back(std::move(m));
    return static_cast<uint16_t>(fonts_.size() - 1);
  }

  void flushPage() {
    if (!hasPage_) return;
    sink_.addPage(std::move(page_), fonts_);
    page_ = PreparedPage();
    pageLines_.clear();
    hasPage_ = false;
  }

  void startPage() {
    flushPage();
    page_.width = t_.page.width;
    page_.height = t_.page.height;
    page_.landscape = t_.page.landscape;
    hasPage_ = true;
    pageHasRows_ = false;
    y_ = t_.page.marginTop;
    std::vector<LaidCell> laid;
    if (pages_ == 0 && title_) placeBand(*title_, laid, measureBand(*title_, laid));
    if (header_) placeBand(*header_, laid, measureBand(*header_, laid));
    contentTop_ = y_;
    ++pages_;
  }

  void accumulate() {
    for (size_t i = 0; i < sums_.size(); ++i) {
      const Value v = evaluateNode(*t_.symbols.sums[i], ctx_);
      Value& s = sums_[i];
      // A total that leaves the 64-bit count stops the report; it never
      // wraps round or saturates into a wrong figure.
      int64_t sum = 0;
      const bool whole = s.kind() == Value::Kind::Integer && (v.kind() == Value::Kind::Integer || v.isNull());
      const bool overflow = whole ? __builtin_add_overflow(s.rawNumber(), v.isNull() ? 0 : v.rawNumber(), &sum)
                                  : __builtin_add_overflow(s.asFixed(), v.asFixed(), &sum);
      if (overflow) throw ReportError(text::w("Итог отчёта вышел за допустимые пределы: расчёт прерван"));
      s = whole ? Value::integer(sum) : Value::money(sum);
    }
  }

  std::string cellText(const CellTemplate& c) {
    const std::vector<CellTextPart>* parts = &c.text;
    for (const auto& alt : c.alternatives)
      if (alt.when.evaluate(ctx_).asBool()) {
        parts = &alt.text;
        break;
      }
    std::string out;
    for (const auto& p : *parts) {
      if (p.expr.empty()) out += p.literal;
      else out += formatValue(p.expr.evaluate(ctx_), c.format, c.zeroBlank);
    }
    return out;
  }

  void wrap(const QString& text, const FontMetrics& m, double avail, bool wordWrap, LaidCell& lc) {
    const QStringList paragraphs = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
      if (!wordWrap || m.width(para) <= avail + kEps) {
        lc.lines.push_back(para);
        continue;
      }
      QString line;
      const QStringList words = para.split(QLatin1Char(' '));
      for (const QString& word : words) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (m.width(candidate) <= avail + kEps) {
          line = candidate;
          continue;
        }
        if (!line.isEmpty()) lc.lines.push_back(line);
        line = word;
        // A word longer than the whole width is cut by characters.
        while (line.size() > 1 && m.width(line) > avail + kEps) {
          qsizetype n = line.size() - 1;
          while (n > 1 && m.width(line.left(n)) > avail + kEps) --n;
          lc.lines.push_back(line.left(n));
          line = line.mid(n);
        }
      }
      lc.lines.push_back(line);
    }
  }

  double measureBand(const BandTemplate& b, std::vector<LaidCell>& laid) {
    laid.clear();
    laid.reserve(b.cells.size());
    double height = b.height;
    for (const auto& c : b.cells) {
      LaidCell lc;
      lc.cell = &c;
      lc.font = fontIndex(c.font);
      const FontMetrics& m = metrics_[lc.font];
      const std::string txt = cellText(c);
      if (!txt.empty()) {
        const double along = (c.rotation == 90 ? c.h - 2 * kPadRotated : c.w - 2 * kPadX);
        wrap(fromCp1251(txt), m, std::max(along, 1.0), c.wrap, lc);
      }
      for (const auto& l : lc.lines) lc.widths.push_back(m.width(l));
      if (c.rotation == 90) {
        double longest = 0;
        for (double w : lc.widths) longest = std::max(longest, w);
        lc.need = longest + 2 * kPadRotated;
      } else {
        lc.need = static_cast<double>(lc.lines.size()) * m.lineHeight + 2 * kPadY;
      }
      // Turned text keeps its cell's height: only upright cells grow a band.
      if (b.grow && c.rotation == 0) height = std::max(height, c.y + lc.need);
      laid.push_back(std::move(lc));
    }
    return height;
  }

  // Neighbouring cells share their borders: each border is drawn once.
  void addLine(double x1, double y1, double x2, double y2) {
    auto q = [](double v) { return static_cast<int64_t>(std::llround(v * 100)); };  // 1/100 unit
    if (!pageLines_.insert({q(x1), q(y1), q(x2), q(y2)}).second) return;
    page_.lines.push_back({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                           static_cast<float>(y2), static_cast<float>(kLineWidth)});
  }

  void placeBand(const BandTemplate& b, std::vector<LaidCell>& laid, double bandHeight) {
    const double extra = bandHeight - b.height;  // a growing band stretches its cells with it
    for (auto& lc : laid) {
      const CellTemplate& c = *lc.cell;
      const double x = c.x, y = y_ + c.y, w = c.w, h = c.h + (extra > 0 ? extra : 0);
      if (c.frame & frameTop) addLine(x, y, x + w, y);
      if (c.frame & frameBottom) addLine(x, y + h, x + w, y + h);
      if (c.frame & frameLeft) addLine(x, y, x, y + h);
      if (c.frame & frameRight) addLine(x + w, y, x + w, y + h);
      if (lc.lines.empty()) continue;
      const FontMetrics& m = metrics_[lc.font];
      const bool rotated = c.rotation == 90;
      const double along = rotated ? h - 2 * kPadRotated : w - 2 * kPadX;  // length of a line
      const double across = (rotated ? w : h) - 2 * kPadY;  // room for the lines
      size_t n = lc.lines.size();
      if (!b.grow) {
        // Text that does not fit is cut at a whole line; the first line always stays.
        const auto fit = static_cast<size_t>(std::floor((across + kEps) / m.lineHeight));
        n = std::max<size_t>(1, std::min(n, fit));
      }
      const double block = static_cast<double>(n) * m.lineHeight;
      double offset = 0;
      if (c.valign == VAlign::Middle) offset = (across - block) / 2;
      else if (c.valign == VAlign::Bottom) offset = across - block;
      if (n < lc.lines.size()) offset = 0;
      for (size_t i = 0; i < n; ++i) {
        double shift = 0;
        if (c.align == HAlign::Center) shift = (along - lc.widths[i]) / 2;
        else if (c.align == HAlign::Right) shift = along - lc.widths[i];
        TextRun r;
        const double acrossPos = offset + static_cast<double>(i) * m.lineHeight + m.ascent;
        if (rotated) {
          r.x = static_cast<float>(x + kPadY + acrossPos);
          r.y = static_cast<float>(y + h - kPadRotated - shift);
          r.rotation = 90;
        } else {
          r.x = static_cast<float>(x + kPadX + shift);
          r.y = static_cast<float>(y + kPadY + acrossPos);
        }
        r.clipX = static_cast<float>(x);
        r.clipY = static_cast<float>(y);
        r.clipW = static_cast<float>(w);
        r.clipH = static_cast<float>(h);
        r.font = lc.font;
        // Only text that reaches past its cell needs a clip (clips cost in PDF).
        r.clipped = lc.widths[i] > along + kEps || offset < -kEps || offset + block > across + kEps;
        r.text = std::move(lc.lines[i]);
        page_.texts.push_back(std::move(r));
      }
    }
    y_ += bandHeight;
  }
};

class Collector : public PageSink {
 public:
  explicit Collector(PreparedReport& r) : r_(r) {}
  void addPage(PreparedPage&& page, const FontTable& fonts) override {
    r_.fonts = fonts;
    r_.pages.push_back(std::move(page));
  }

 private:
  PreparedReport& r_;
};

}  // namespace

int prepare(const ReportTemplate& tpl, DataSet& data, ReportVariables& vars, const PrepareCallbacks& cb,
            PageSink& sink) {
  Layout layout(tpl, vars, cb, sink);
  return layout.run(data);
}

PreparedReport prepare(const ReportTemplate& tpl, DataSet& data, ReportVariables& vars, const PrepareCallbacks& cb) {
  PreparedReport r;
  Collector c(r);
  prepare(tpl, data, vars, cb, c);
  return r;
}

int preparePdf(const ReportTemplate& tpl, DataSet& data, ReportVariables& vars, const PrepareCallbacks& cb,
               const std::filesystem::path& pdfPath) {
  PdfPageSink sink(pdfPath, QString::fromStdString(tpl.name));
  const int pages = prepare(tpl, data, vars, cb, sink);
  sink.finish();
  return pages;
}

}  // namespace kebank::report
