// Band layout: measuring and wrapping cell texts, page breaks, frames.
//
// Text metrics come from one reference device at 1200 dpi with hinting off,
// and every run is placed here (wrapped, aligned, on its baseline), so the
// painters only draw what is decided once: the screen, the printer and PDF
// agree on lines and page breaks.
#include "platform/report/ReportEngine.h"

#include <QFontMetricsF>
#include <QHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryFile>
#include <array>
#include <cmath>
#include <unordered_map>

#include "platform/report/PairMetrics.h"
#include "platform/report/ReportRender.h"
#include "platform/text/CodePage.h"

namespace kebank::reportengine {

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

constexpr size_t kMaxRememberedWidths = 4096;

struct FontMetrics {
  std::unique_ptr<QFontMetricsF> fm;
  double lineHeight = 0, ascent = 0, space = 0;
  mutable std::unordered_map<char16_t, double> chars;  // advance of each character met
  // Widths of other texts: a text is measured to wrap it and again as its
  // line, and captions recur on every page. Forgotten when full, so memory
  // stays flat.
  mutable QHash<QString, double> texts;
  std::unique_ptr<PairMetrics> pairs;  // plain texts: summed without the shaper
  double width(const QString& s) const {
    if (PairMetrics::plain(s)) return pairs->width(s) * kToUnits;
    if (auto it = texts.constFind(s); it != texts.constEnd()) return *it;
    const double w = fm->horizontalAdvance(s) * kToUnits;
    if (static_cast<size_t>(texts.size()) >= kMaxRememberedWidths) texts.clear();
    texts.insert(s, w);
    return w;
  }
  double charWidth(QChar c) const {
    auto it = chars.find(c.unicode());
    if (it != chars.end()) return it->second;
    const double w = fm->horizontalAdvance(c) * kToUnits;
    chars.emplace(c.unicode(), w);
    return w;
  }
};

using LineKey = std::array<int64_t, 4>;

// The borders already drawn on a page: an open-addressing table that keeps
// its memory from page to page (a page has hundreds of borders; a node-based
// set would allocate for each).
class LineKeySet {
 public:
  // False when the key was there already.
  bool insert(const LineKey& k) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    for (size_t i = hash(k) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (!used_[i]) {
        used_[i] = true;
        slots_[i] = k;
        ++count_;
        return true;
      }
      if (slots_[i] == k) return false;
    }
  }
  void clear() {
    std::fill(used_.begin(), used_.end(), false);
    count_ = 0;
  }

 private:
  static size_t hash(const LineKey& k) {
    uint64_t h = 1469598103934665603u;
    for (int64_t v : k) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211u;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  void grow() {
    std::vector<LineKey> old;
    old.reserve(count_);
    for (size_t i = 0; i < slots_.size(); ++i)
      if (used_[i]) old.push_back(slots_[i]);
    const size_t n = std::max<size_t>(1024, slots_.size() * 2);
    slots_.assign(n, LineKey{});
    used_.assign(n, false);
    count_ = 0;
    for (const LineKey& k : old) insert(k);
  }
  std::vector<LineKey> slots_;
  std::vector<bool> used_;
  size_t count_ = 0;
};

struct LaidCell {
  const CellTemplate* cell = nullptr;
  std::vector<QString> lines;
  std::vector<double> widths;
  uint16_t font = 0;
  double need = 0;   // height the text needs in the cell's own direction
  double shift = 0;  // how far the cell moves down because cells above it grew
  double grow = 0;   // how much taller the cell is drawn than in the template
};

// A cell whose text needs the page total: placed when the last page is known.
struct PendingCell {
  const CellTemplate* cell = nullptr;
  double x = 0, y = 0, w = 0, h = 0;
};

// A token that reads as a number: digits with punctuation and no letter
// ("40817810099910004312", "12.05.1980", "(495)", "921-23-45"). Broken
// inside, it would read as two numbers, so it is never hyphenated.
bool isNumber(QStringView word) {
  bool digit = false;
  for (QChar ch : word) {
    if (ch.isDigit()) digit = true;
    else if (ch.isLetter() || ch.isSpace()) return false;
  }
  return digit;
}

// What a paragraph's wrapping met: words, numbers wider than the line.
struct Overflow {
  bool word = false, number = false;
  bool any() const { return word || number; }
};

// A word wider than the line: kept whole on its line (to learn that a
// smaller font is needed), or broken as a last resort.
enum class LongWords { Keep, Break };

// Breaks a word wider than avail into lines: each piece but the last ends
// after the word's own hyphen when one is in reach, or else gets a hyphen of
// its own (a number gets none: it is only ever split when no size holds it).
// The last piece is left in line/lineW for the words after it.
void breakWord(const QString& word, double ww, const FontMetrics& m, double avail, std::vector<QString>& out,
               QString& line, double& lineW) {
  const bool number = isNumber(word);
  const double hyphen = number ? 0 : m.charWidth(QLatin1Char('-'));
  qsizetype from = 0;
  double done = 0;
  while (ww - done > avail + kEps) {
    qsizetype k = from, own = -1;
    double acc = 0, ownAcc = 0;
    while (k < word.size()) {
      const double cw = m.charWidth(word[k]);
      const bool dash = word[k] == QLatin1Char('-');
      if (k > from && acc + cw + (dash ? 0 : hyphen) > avail + kEps) break;
      acc += cw;
      ++k;
      if (dash && k < word.size()) {
        own = k;
        ownAcc = acc;
      }
    }
    if (own > from) {
      out.push_back(word.mid(from, own - from));
      from = own;
      done += ownAcc;
    } else {
      out.push_back(number ? word.mid(from, k - from) : word.mid(from, k - from) + QLatin1Char('-'));
      from = k;
      done += acc;
    }
  }
  line = word.mid(from);
  lineW = ww - done;
}

// Wraps one paragraph at blanks into lines no wider than avail, and tells
// which kinds of word did not fit a line alone (see LongWords). Widths are
// sums of measured words and characters, so the work is linear in the
// paragraph's length. widths gets the width of each line (a paragraph that
// fits is measured once).
Overflow wrapParagraph(const QString& para, const FontMetrics& m, double avail, LongWords longWords,
                       std::vector<QString>& out, std::vector<double>& widths) {
  Overflow over;
  const double whole = m.width(para);
  if (whole <= avail + kEps) {
    out.push_back(para);
    widths.push_back(whole);
    return over;
  }
  const size_t first = out.size();
  QString line;
  double lineW = 0;
  bool hasLine = false;
  const qsizetype n = para.size();
  qsizetype i = 0;
  while (i <= n) {
    qsizetype j = para.indexOf(QLatin1Char(' '), i);
    if (j < 0) j = n;
    const QString word = para.mid(i, j - i);
    i = j + 1;
    double ww = 0;
    for (QChar ch : word) ww += m.charWidth(ch);
    if (hasLine && lineW + m.space + ww <= avail + kEps) {
      line += QLatin1Char(' ');
      line += word;
      lineW += m.space + ww;
      continue;
    }
    if (hasLine) out.push_back(line);
    hasLine = true;
    if (ww <= avail + kEps) {
      line = word;
      lineW = ww;
      continue;
    }
    (isNumber(word) ? over.number : over.word) = true;
    if (longWords == LongWords::Break) {
      breakWord(word, ww, m, avail, out, line, lineW);
    } else {
      line = word;
      lineW = ww;
    }
  }
  if (hasLine) out.push_back(line);
  // The wrapped lines, measured as they will be drawn (with pair kerning).
  for (size_t i = first; i < out.size(); ++i) widths.push_back(m.width(out[i]));
  return over;
}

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
    if (t.symbols.totalPagesUses > 0) {
      if (sink.expectLateTexts()) lateTexts_ = true;
      else openSpool();
    }
  }

  int run(DataSet& data) {
    begin(data);
    while (step(data)) {
    }
    return end();
  }

  // The first page's title and header, and the first record.
  void begin(DataSet& data) {
    startPage();
    data.first();
    if (cb_.onRecord) cb_.onRecord();
  }

  // One record of the master data; false once the data set is at its end.
  bool step(DataSet& data) {
    if (data.eof()) return false;
    ++records_;
    if (!master_->skipWhen.empty() && master_->skipWhen.evaluate(ctx_).asBool()) {
      if (cb_.onRow) cb_.onRow(records_);
      data.next();
      if (cb_.onRecord) cb_.onRecord();
      return true;
    }
    ctx_.line += 1;
    for (const auto& e : master_->beforeRow) e.evaluate(ctx_);
    double h = measureBand(*master_, laid_);
    if (pageHasRows_) {
      bool breakNow = y_ + h > bottom_ + kEps;
      if (!breakNow && !master_->keepWithSummary.empty()) {
        const double summaryH = summary_ ? summary_->height : 0;
        breakNow = y_ + h + summaryH > bottom_ + kEps && master_->keepWithSummary.evaluate(ctx_).asBool();
      }
      if (breakNow) startPage();
    } else if (y_ + h > bottom_ + kEps && titleOnPage_) {
      startPage();  // the first row does not fit under the title: it starts the next page
    }
    // Never below the page's bottom: a row still too tall here (this page's
    // header is taller than the one it was measured for) is cut to the room.
    if (y_ + h > bottom_ + kEps) h = measureBand(*master_, laid_, bottom_ - y_);
    if (master_->lastRowWithSummary) rememberRow(laid_, h);
    placeBand(laid_, h);
    ++rowsOnPage_;
    pageHasRows_ = true;
    accumulate();
    if (cb_.onRow) cb_.onRow(records_);
    data.next();
    if (cb_.onRecord) cb_.onRecord();
    return true;
  }

  // The report summary and the cells that need the page total; returns the
  // number of pages.
  int end() {
    if (summary_) {
      double h = measureBand(*summary_, laid_);
      if (y_ + h > bottom_ + kEps) {
        // The last row goes with the summary when both fit under a page
        // header; a summary too tall for that takes the next page alone.
        const bool together = t_.page.marginTop + headerHeight_ + lastRow_.height + h <= bottom_ + kEps;
        if (master_->lastRowWithSummary && rowsOnPage_ > 1 && together) {
          moveLastRowToNewPage();
          if (y_ + h > bottom_ + kEps) startPage();  // that page's header came out taller
        } else if (pageHasRows_ || titleOnPage_) {
          startPage();
        }
      }
      if (y_ + h > bottom_ + kEps) h = measureBand(*summary_, laid_, bottom_ - y_);
      placeBand(laid_, h);
    }
    flushPage();
    finishSpool();
    return pages_;
  }

  int64_t records() const { return records_; }

 private:
  const ReportTemplate& t_;
  ReportVariables& vars_;
  const PrepareCallbacks& cb_;
  PageSink& sink_;
  QImage measureDevice_;
  std::vector<size_t> slots_;
  std::vector<Value> sums_;
  EvalContext ctx_;
  std::vector<LaidCell> laid_;
  int64_t records_ = 0;
  const BandTemplate *title_ = nullptr, *header_ = nullptr, *master_ = nullptr, *summary_ = nullptr;
  FontTable fonts_;
  std::vector<FontMetrics> metrics_;
  PreparedPage page_;
  LineKeySet pageLines_;
  bool hasPage_ = false, pageHasRows_ = false;
  bool titleOnPage_ = false;  // the report title stands above this page's rows
  int pages_ = 0;
  int64_t rowsOnPage_ = 0;
  double y_ = 0, bottom_ = 0;
  double headerHeight_ = 0;  // the page header as laid out on the current page
  // The last data row, kept to move it to the summary's page.
  struct {
    std::vector<LaidCell> laid;
    double height = 0, y = 0;
    size_t texts = 0, lines = 0, pending = 0;
  } lastRow_;
  // Pages wait here, with their cells that need the page total, until the
  // last page is laid out.
  std::unique_ptr<QTemporaryFile> spool_;
  bool lateTexts_ = false;  // the sink takes pages at once and these cells after the last page
  std::unique_ptr<QDataStream> spoolStream_;
  std::vector<PendingCell> pagePending_;
  std::vector<std::vector<PendingCell>> pending_;

  uint16_t fontIndex(const FontSpec& f) {
    // Size and weight first: they tell most fonts of a report apart.
    for (size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i].sizePt == f.sizePt && fonts_[i].bold == f.bold && fonts_[i].family == f.family)
        return static_cast<uint16_t>(i);
    fonts_.push_back(f);
    FontMetrics m;
    m.fm = std::make_unique<QFontMetricsF>(makeFont(f, f.sizePt), &measureDevice_);
    m.pairs = std::make_unique<PairMetrics>(*m.fm);
    m.lineHeight = m.fm->height() * kToUnits;
    m.ascent = m.fm->ascent() * kToUnits;
    m.space = m.fm->horizontalAdvance(QLatin1Char(' ')) * kToUnits;
    metrics_.push_back(std::move(m));
    return static_cast<uint16_t>(fonts_.size() - 1);
  }

  void openSpool() {
    spool_ = std::make_unique<QTemporaryFile>();
    if (!spool_->open())
      throw IoError(text::w("Не удалось создать временный файл отчета в каталоге ") +
                    text::utf8ToCp1251(QDir::tempPath().toStdString()));
    spoolStream_ = std::make_unique<QDataStream>(spool_.get());
    setupPageStream(*spoolStream_);
  }

  std::string spoolName() const { return text::utf8ToCp1251(spool_->fileName().toStdString()); }

  void flushPage() {
    if (!hasPage_) return;
    // The next page is much like this one: its lists start at this size.
    const size_t texts = page_.texts.size(), lines = page_.lines.size();
    if (spool_) {
      writePage(*spoolStream_, page_);
      if (spoolStream_->status() != QDataStream::Ok)
        throw IoError(text::w("Не удалось записать временный файл отчета ") + spoolName());
      pending_.push_back(std::move(pagePending_));
      pagePending_.clear();
    } else if (lateTexts_ && sink_.showsEarlyPages()) {
      // The page-total cells in their own font with the total as "…"
      // (no fitting: the font table gets no size only this look needs).
      PreparedPage provisional;
      for (const PendingCell& pc : pagePending_) {
        LaidCell lc;
        lc.cell = pc.cell;
        wrapIn(fromCp1251(cellText(*pc.cell, true)), *pc.cell, pc.cell->font, lc);
        emitText(lc, pc.x, pc.y, pc.w, pc.h, provisional);
      }
      pending_.push_back(std::move(pagePending_));
      pagePending_.clear();
      sink_.addEarlyPage(std::move(page_), std::move(provisional.texts), fonts_);
    } else {
      if (lateTexts_) {
        pending_.push_back(std::move(pagePending_));
        pagePending_.clear();
      }
      sink_.addPage(std::move(page_), fonts_);
    }
    page_ = PreparedPage();
    page_.texts.reserve(texts);
    page_.lines.reserve(lines);
    pageLines_.clear();
    hasPage_ = false;
  }

  // The page total is known: the waiting pages get their remaining cells
  // and go to the sink in order.
  void finishSpool() {
    if (lateTexts_) {
      ctx_.totalPages = pages_;
      for (size_t p = 0; p < pending_.size(); ++p) {
        ctx_.page = static_cast<int64_t>(p) + 1;
        PreparedPage late;
        const size_t fonts = fonts_.size();
        for (const PendingCell& pc : pending_[p]) {
          LaidCell lc = fitCell(*pc.cell, cellText(*pc.cell), pc.h, false);
          emitText(lc, pc.x, pc.y, pc.w, pc.h, late);
        }
        if (fonts_.size() != fonts) sink_.fontsChanged(fonts_);
        sink_.addLateTexts(p, std::move(late.texts));
      }
      return;
    }
    if (!spool_) return;
    spoolStream_.reset();
    if (!spool_->seek(0)) throw IoError(text::w("Не удалось прочитать временный файл отчета ") + spoolName());
    QDataStream in(spool_.get());
    setupPageStream(in);
    ctx_.totalPages = pages_;
    for (size_t p = 0; p < pending_.size(); ++p) {
      PreparedPage page;
      if (!readPage(in, page, fonts_.size()))
        throw IoError(text::w("Не удалось прочитать временный файл отчета ") + spoolName());
      ctx_.page = static_cast<int64_t>(p) + 1;
      for (const PendingCell& pc : pending_[p]) {
        LaidCell lc = fitCell(*pc.cell, cellText(*pc.cell), pc.h, false);
        emitText(lc, pc.x, pc.y, pc.w, pc.h, page);
      }
      sink_.addPage(std::move(page), fonts_);
    }
    spool_.reset();
  }

  void startPage() {
    flushPage();
    page_.width = t_.page.width;
    page_.height = t_.page.height;
    page_.landscape = t_.page.landscape;
    hasPage_ = true;
    pageHasRows_ = false;
    rowsOnPage_ = 0;
    ++pages_;
    ctx_.page = pages_;
    y_ = t_.page.marginTop;
    std::vector<LaidCell> laid;
    titleOnPage_ = pages_ == 1 && title_;
    if (titleOnPage_) placeBand(laid, measureBand(*title_, laid));
    headerHeight_ = header_ ? measureBand(*header_, laid) : 0;
    if (header_) placeBand(laid, headerHeight_);
  }

  void rememberRow(const std::vector<LaidCell>& laid, double h) {
    lastRow_.laid = laid;
    lastRow_.height = h;
    lastRow_.y = y_;
    lastRow_.texts = page_.texts.size();
    lastRow_.lines = page_.lines.size();
    lastRow_.pending = pagePending_.size();
  }

  void moveLastRowToNewPage() {
    page_.texts.resize(lastRow_.texts);
    page_.lines.resize(lastRow_.lines);
    pagePending_.resize(lastRow_.pending);
    y_ = lastRow_.y;
    startPage();
    placeBand(lastRow_.laid, lastRow_.height);
    rowsOnPage_ = 1;
    pageHasRows_ = true;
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

  // The cell's text. Provisional, before the page total is known, every
  // part that shows the total reads "…": the parts are evaluated with two
  // totals, and a part that changes with it is such a part (only for the look
  // of an early page).
  std::string cellText(const CellTemplate& c, bool provisional = false) {
    const std::vector<CellTextPart>* parts = &c.text;
    for (const auto& alt : c.alternatives)
      if (alt.when.evaluate(ctx_).asBool()) {
        parts = &alt.text;
        break;
      }
    std::string out;
    for (const auto& p : *parts) {
      if (p.expr.empty()) {
        out += p.literal;
      } else if (!provisional) {
        out += formatValue(p.expr.evaluate(ctx_), c.format, c.zeroBlank);
      } else {
        ctx_.totalPages = 1;
        const std::string one = formatValue(p.expr.evaluate(ctx_), c.format, c.zeroBlank);
        ctx_.totalPages = 2;
        const std::string two = formatValue(p.expr.evaluate(ctx_), c.format, c.zeroBlank);
        ctx_.totalPages = 0;
        out += one == two ? one : std::string("\x85");  // "…" in Windows-1251
      }
    }
    return out;
  }

  // The text's lines in font f, and the height they need across the cell;
  // returns which kinds of word were wider than a line.
  Overflow wrapIn(const QString& text, const CellTemplate& c, const FontSpec& f, LaidCell& lc,
                  LongWords longWords = LongWords::Break) {
    Overflow over;
    lc.lines.clear();
    lc.widths.clear();
    lc.font = fontIndex(f);
    const FontMetrics& m = metrics_[lc.font];
    if (!text.isEmpty()) {
      const double along = std::max(c.rotation == 90 ? c.h - 2 * kPadRotated : c.w - 2 * kPadX, 1.0);
      qsizetype from = 0;
      for (;;) {  // paragraphs
        qsizetype to = text.indexOf(QLatin1Char('\n'), from);
        const QString para = text.mid(from, (to < 0 ? text.size() : to) - from);
        if (c.wrap) {
          const Overflow o = wrapParagraph(para, m, along, longWords, lc.lines, lc.widths);
          over.word |= o.word;
          over.number |= o.number;
        } else {
          lc.lines.push_back(para);
          lc.widths.push_back(m.width(para));
        }
        if (to < 0) break;
        from = to + 1;
      }
    }
    lc.need = static_cast<double>(lc.lines.size()) * m.lineHeight + 2 * kPadY;
    return over;
  }

  bool fits(const LaidCell& lc, const CellTemplate& c, double height) const {
    const double across = c.rotation == 90 ? c.w : height;
    if (lc.need > across + kEps) return false;
    const double along = c.rotation == 90 ? height - 2 * kPadRotated : c.w - 2 * kPadX;
    for (double w : lc.widths)
      if (w > along + kEps) return false;
    return true;
  }

  // The one fitting rule. Lines break at blanks; a word is never broken
  // while a smaller font, down to kMinFontPt, holds it on a line:
  // - a growing cell keeps its font when every word fits a line (and needs
  //   more height), otherwise takes the largest size at which they do;
  // - a shrinking one takes the largest size down to kMinFontPt at which
  //   the words fit a line and the lines the height, or kMinFontPt (and
  //   more height) when none does.
  // A word wider than the cell even at kMinFontPt is broken with a hyphen.
  // A number is not: the cell goes on shrinking, down to kMinNumberPt, to
  // hold it whole, and only a number longer than that holds (no real one
  // is) is split, at kMinFontPt.
  LaidCell fitCell(const CellTemplate& c, const std::string& txt, double height, bool bandGrows) {
    LaidCell lc;
    lc.cell = &c;
    QString text = fromCp1251(txt);
    text.remove(QLatin1Char('\r'));
    const bool shrink = c.fit == FitRule::Shrink || (c.fit == FitRule::Default && !bandGrows) || c.rotation == 90;
    auto done = [&](const Overflow& o) { return !o.any() && (!shrink || fits(lc, c, height)); };
    FontSpec f = c.font;
    Overflow over = wrapIn(text, c, f, lc, LongWords::Keep);
    if (done(over)) return lc;
    for (double size = c.font.sizePt - 0.5; size >= kMinFontPt - kEps; size -= 0.5) {
      f.sizePt = size;
      over = wrapIn(text, c, f, lc, LongWords::Keep);
      if (done(over)) return lc;
    }
    if (!over.any()) return lc;  // at kMinFontPt: the band grows to show it whole
    if (over.number) {
      FontSpec small = f;
      for (double size = f.sizePt - 0.5; size >= kMinNumberPt - kEps; size -= 0.5) {
        small.sizePt = size;
        if (!wrapIn(text, c, small, lc, LongWords::Keep).number) {
          f = small;
          break;
        }
      }
    }
    wrapIn(text, c, f, lc, LongWords::Break);
    return lc;
  }

  // Lays out every cell of the band and returns the band's height: a cell
  // that needs more height grows, the cells of its row (same top and
  // height) stretch with it, and every cell below moves down. room, when
  // given, is the most the band may take (less than maxBandHeight).
  double measureBand(const BandTemplate& b, std::vector<LaidCell>& laid, double room = -1) {
    laid.clear();
    laid.reserve(b.cells.size());
    for (const auto& c : b.cells) {
      if (c.usesTotalPages) {
        LaidCell lc;
        lc.cell = &c;
        lc.font = fontIndex(c.font);
        laid.push_back(std::move(lc));
        continue;
      }
      LaidCell lc = fitCell(c, cellText(c), c.h, b.grow);
      if (c.rotation == 0) lc.grow = std::max(0.0, lc.need - c.h);
      laid.push_back(std::move(lc));
    }
    growRowsTogether(laid);
    double extra = shiftBelow(laid);
    // A band can never be taller than the page holds: a text that would need
    // more is cut at the last line that fits, and that line ends in a mark.
    const double cap = room >= 0 ? std::min(room, maxBandHeight(b)) : maxBandHeight(b);
    if (b.height + extra > cap + kEps) {
      for (auto& a : laid) {
        if (a.grow <= 0 || a.lines.empty() || a.cell->rotation != 0) continue;
        cutWithMark(a, std::max(a.cell->h, cap - a.cell->y - a.shift));
      }
      extra = regrow(laid);
      // Room left under a cut text, or texts one above another, can keep the
      // band too tall: every grown text gives up what is still too much,
      // until the band fits or no text has a line left to give.
      for (double over = b.height + extra - cap; over > kEps; over = b.height + extra - cap) {
        bool cut = false;
        for (auto& a : laid) {
          if (a.lines.empty() || a.cell->rotation != 0 || a.need <= a.cell->h + kEps) continue;
          const size_t before = a.lines.size();
          cutWithMark(a, std::max(a.cell->h, a.need - over));
          cut |= a.lines.size() < before;
        }
        if (!cut) break;
        extra = regrow(laid);
      }
    }
    return b.height + extra;
  }

  // The band's growth again after texts were cut: each cell grows by what
  // its own text needs, then its row and the cells below follow.
  static double regrow(std::vector<LaidCell>& laid) {
    for (auto& a : laid) a.grow = a.cell->rotation == 0 ? std::max(0.0, a.need - a.cell->h) : 0.0;
    growRowsTogether(laid);
    return shiftBelow(laid);
  }

  // Cells of one row (same top and height) grow together.
  static void growRowsTogether(std::vector<LaidCell>& laid) {
    for (auto& a : laid)
      for (const auto& o : laid)
        if (std::abs(a.cell->y - o.cell->y) < kEps && std::abs(a.cell->h - o.cell->h) < kEps)
          a.grow = std::max(a.grow, o.grow);
  }

  // Moves every cell down by the growth of the cells above it; returns how
  // much the band grows.
  static double shiftBelow(std::vector<LaidCell>& laid) {
    double extra = 0;
    for (auto& a : laid) {
      a.shift = 0;
      for (const auto& o : laid)
        if (o.cell->y + o.cell->h <= a.cell->y + kEps && &o != &a) a.shift = std::max(a.shift, o.shift + o.grow);
      extra = std::max(extra, a.shift + a.grow);
    }
    return extra;
  }

  // The tallest a band may grow: a data row or the summary must fit under
  // the page header (as tall as it is laid out, which may be more than its
  // template says), the title and the page header must leave room for rows.
  double maxBandHeight(const BandTemplate& b) const {
    const double page = bottom_ - t_.page.marginTop;
    switch (b.kind) {
      case BandKind::PageHeader: return page / 3;
      case BandKind::ReportTitle: return page / 2;
      default: return page - headerHeight_;
    }
  }

  // Keeps the lines that fit in height and ends the last one with "…".
  void cutWithMark(LaidCell& lc, double height) const {
    const FontMetrics& m = metrics_[lc.font];
    const auto fit = static_cast<size_t>(std::max(1.0, std::floor((height - 2 * kPadY + kEps) / m.lineHeight)));
    if (fit >= lc.lines.size()) return;
    lc.lines.resize(fit);
    lc.widths.resize(fit);
    const QChar mark(0x2026);
    const double along = lc.cell->w - 2 * kPadX;
    QString& last = lc.lines.back();
    double w = m.width(last) + m.charWidth(mark);
    while (!last.isEmpty() && w > along + kEps) {
      w -= m.charWidth(last.back());
      last.chop(1);
    }
    last += mark;
    lc.widths.back() = m.width(last);
    lc.need = static_cast<double>(fit) * m.lineHeight + 2 * kPadY;
  }

  // Neighbouring cells share their borders: each border is drawn once.
  void addLine(double x1, double y1, double x2, double y2) {
    auto q = [](double v) { return static_cast<int64_t>(std::llround(v * 100)); };  // 1/100 unit
    if (!pageLines_.insert({q(x1), q(y1), q(x2), q(y2)})) return;
    page_.lines.push_back({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                           static_cast<float>(y2), static_cast<float>(kLineWidth)});
  }

  // The text runs of a laid-out cell in its box, aligned line by line.
  void emitText(LaidCell& lc, double x, double y, double w, double h, PreparedPage& page) const {
    if (lc.lines.empty()) return;
    const CellTemplate& c = *lc.cell;
    const FontMetrics& m = metrics_[lc.font];
    const bool rotated = c.rotation == 90;
    const double along = rotated ? h - 2 * kPadRotated : w - 2 * kPadX;  // length of a line
    const double across = (rotated ? w : h) - 2 * kPadY;                  // room for the lines
    const size_t n = lc.lines.size();
    const double block = static_cast<double>(n) * m.lineHeight;
    double offset = 0;
    if (block <= across + kEps) {
      if (c.valign == VAlign::Middle) offset = (across - block) / 2;
      else if (c.valign == VAlign::Bottom) offset = across - block;
    }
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
      r.clipped = lc.widths[i] > along + kEps || block > across + kEps;
      r.text = std::move(lc.lines[i]);
      page.texts.push_back(std::move(r));
    }
  }

  void placeBand(std::vector<LaidCell>& laid, double bandHeight) {
    for (auto& lc : laid) {
      const CellTemplate& c = *lc.cell;
      const double x = c.x, y = y_ + c.y + lc.shift, w = c.w, h = c.h + lc.grow;
      if (c.frame & frameTop) addLine(x, y, x + w, y);
      if (c.frame & frameBottom) addLine(x, y + h, x + w, y + h);
      if (c.frame & frameLeft) addLine(x, y, x, y + h);
      if (c.frame & frameRight) addLine(x + w, y, x + w, y + h);
      if (c.usesTotalPages) pagePending_.push_back({&c, x, y, w, h});
      else emitText(lc, x, y, w, h, page_);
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

struct IncrementalReport::State {
  PageStore store;
  DataSet& data;
  Layout layout;
  bool started = false, finished = false, broken = false;
  State(const ReportTemplate& tpl, DataSet& d, ReportVariables& vars, const PrepareCallbacks& cb)
      : data(d), layout(tpl, vars, cb, store) {}
};

IncrementalReport::IncrementalReport(const ReportTemplate& tpl, DataSet& data, ReportVariables& vars,
                                     const PrepareCallbacks& cb)
    : s_(std::make_unique<State>(tpl, data, vars, cb)) {}

IncrementalReport::~IncrementalReport() = default;

bool IncrementalReport::layOut(double budgetMs) {
  if (s_->finished) return false;
  // A layout an error stopped halfway cannot go on.
  if (s_->broken) throw std::logic_error("the report's layout has failed");
  s_->broken = true;
  QElapsedTimer clock;
  clock.start();
  if (!s_->started) {
    s_->started = true;
    s_->layout.begin(s_->data);
  }
  while (s_->layout.step(s_->data)) {
    if (clock.nsecsElapsed() >= static_cast<qint64>(budgetMs * 1e6)) {
      s_->broken = false;
      return true;
    }
  }
  s_->layout.end();
  s_->store.finish();
  s_->finished = true;
  s_->broken = false;
  return false;
}

void IncrementalReport::layOutAll() {
  while (layOut(1e9)) {
  }
}

bool IncrementalReport::finished() const { return s_->finished; }
int64_t IncrementalReport::records() const { return s_->layout.records(); }
PageStore& IncrementalReport::store() { return s_->store; }

int preparePdf(const ReportTemplate& tpl, DataSet& data, ReportVariables& vars, const PrepareCallbacks& cb,
               const std::filesystem::path& pdfPath) {
  PdfPageSink sink(pdfPath, QString::fromStdString(tpl.name));
  const int pages = prepare(tpl, data, vars, cb, sink);
  sink.finish();
  return pages;
}

}  // namespace kebank::reportengine
