/*
 * Shows a page store in a modal dialog. PageView paints the pages stacked one under another in a
 * scroll area at the window's zoom, and the dialog keeps the toolbars, the current page, the
 * search matches and the zoom box in step with it. attach() hooks the store's page-added and
 * page-completed callbacks. Over an IncrementalReport, a zero-interval timer calls layOutSlice(),
 * so layout runs between user events, and each new page is placed, searched and counted as it
 * arrives. Print and save first call layOutAll(); closing, loading another report or a layout
 * error stops the layout, and the error is kept for the caller.
 */
#include "platform/os/Errors.h"
#include "platform/report/ReportPreviewWindow.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QIntValidator>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <climits>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/report/ReportEngine.h"
#include "platform/report/ReportRender.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScreenFit.h"

namespace kebank::reportengine {

namespace {
constexpr int kGap = 12;  // pixels between pages and around them
// The bounds setZoom clamps every zoom to, whether typed, preset, stepped or fitted to the width.
constexpr double kMinZoom = 0.25, kMaxZoom = 4.0;
constexpr double kSliceMs = 15;  // layout between two looks at the user's input
// Source literals are UTF-8, so the Cyrillic captions go through fromUtf8 and not the local code
// page.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// The pages one under another, at the window's zoom.
class PageView : public QWidget {
 public:
  explicit PageView(QWidget* parent) : QWidget(parent) {}
  // Not owned; set by attach() before relayout(), which reads it.
  const PageStore* store = nullptr;
  double zoom = 1.0;
  // Sorted by page, then by run index, so paintEvent can find a page's matches with lower_bound
  // and findIn can insert a new page's matches in place.
  std::vector<std::pair<int, int>> matches;  // page, text run; in page order
  // Index into matches of the highlighted match, or -1 when none is highlighted.
  int current = -1;

  // Pixels per layout unit. For example, zoom 2 doubles every page's pixel size.
  double scale() const { return zoom * logicalDpiY() / kUnitsPerInch; }
  // Top of a page (0-based) in the view, in pixels.
  int pageTop(int page) const { return page < static_cast<int>(tops_.size()) ? tops_[page] : kGap; }
  int pageHeight(int page) const { return static_cast<int>(std::ceil(store->pageHeight(page) * scale())); }
  QRect pageRect(int page) const {
    return QRect(kGap, pageTop(page), static_cast<int>(std::ceil(store->pageWidth(page) * scale())), pageHeight(page));
  }
  // The page (0-based) that shows most in the rows top..bottom of the view.
  int mostVisiblePage(int top, int bottom) const {
    // With no pages placed, page 0 is reported.
    if (tops_.empty()) return 0;
    // The first page that ends below top, then the few that follow in sight.
    int p = static_cast<int>(std::upper_bound(tops_.begin(), tops_.end(), top) - tops_.begin()) - 1;
    p = std::max(p, 0);
    int best = p, bestShown = -1;
    for (int i = p; i < static_cast<int>(tops_.size()) && tops_[i] < bottom; ++i) {
      // The rows of page i that fall inside top..bottom; the page with the most such rows wins,
      // and on a tie the earlier page.
      const int shown = std::min(bottom, tops_[i] + pageHeight(i)) - std::max(top, tops_[i]);
      if (shown > bestShown) {
        best = i;
        bestShown = shown;
      }
    }
    return best;
  }
  // Needed after a zoom change: every top and the widget size depend on scale().
  void relayout() {
    tops_.clear();
    width_ = 0;
    height_ = kGap;
    appendPages();
    update();
  }
  // Places the pages laid out since the last call below the others.
  void appendPages() {
    const size_t n = store->pageCount();
    // Nothing new: returns without resizing. With no pages at all, it still falls through so the
    // widget gets its gap-only size.
    if (tops_.size() == n && !tops_.empty()) return;
    tops_.reserve(n);
    for (size_t i = tops_.size(); i < n; ++i) {
      // Each new page starts where the running height ended, and the height then grows by the page
      // plus one gap.
      tops_.push_back(height_);
      width_ = std::max(width_, static_cast<int>(std::ceil(store->pageWidth(i) * scale())));
      height_ += pageHeight(static_cast<int>(i)) + kGap;
    }
    // A fixed size, so the scroll area's scroll range follows the pages placed so far; the extra
    // width is the gap on each side.
    setFixedSize(width_ + 2 * kGap, height_);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), QColor(128, 128, 128));
    const double s = scale();
    // The page under the first painted row. Painting starts one page earlier to be sure a page
    // reaching into the rect from above is drawn.
    const int firstShown = mostVisiblePage(e->rect().top(), e->rect().top() + 1);
    for (size_t i = static_cast<size_t>(std::max(0, firstShown - 1)); i < tops_.size(); ++i) {
      const int y = pageTop(static_cast<int>(i));
      // Pages are placed top to bottom, so the first page starting below the rect ends the loop.
      if (y > e->rect().bottom()) break;
      if (!pageRect(static_cast<int>(i)).intersects(e->rect())) continue;
      // Only pages that intersect the dirty rect are fetched from the store, which keeps memory to
      // the few pages on screen.
      const auto page = store->page(i);
      p.save();
      p.translate(kGap, y);
      paintPage(p, *page, store->fonts(), s);
      // All matches of page i are contiguous because matches is sorted by page; (i, 0) finds the
      // first of them.
      const auto first = std::lower_bound(matches.begin(), matches.end(), std::make_pair(static_cast<int>(i), 0));
      for (auto m = first; m != matches.end() && m->first == static_cast<int>(i); ++m) {
        // A run index beyond the page's texts is not painted.
        if (m->second >= static_cast<int>(page->texts.size())) continue;
        const TextRun& t = page->texts[m->second];
        // The current match is drawn orange, the others yellow, both translucent so the text stays
        // readable.
        const QColor c = m - matches.begin() == current ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 90);
        p.fillRect(QRectF(t.clipX * s, t.clipY * s, t.clipW * s, t.clipH * s), c);
      }
      p.restore();
    }
  }

 private:
  std::vector<int> tops_;
  // The widest placed page and the running total height, both in pixels. The height starts at one
  // gap above the first page.
  int width_ = 0, height_ = kGap;
};

ReportPreviewWindow::ReportPreviewWindow(PreparedReport report, QWidget* parent)
    : QDialog(parent), ownStore_(std::make_unique<PageStore>(report)) {
  setupWindow();
  attach(*ownStore_);
}

ReportPreviewWindow::ReportPreviewWindow(IncrementalReport& report, QWidget* parent)
    : QDialog(parent), layout_(&report) {
  setupWindow();
  // The first page before the window shows.
  while (report.store().pageCount() == 0 && report.layOut(kSliceMs)) {
  }
  // A report that finished within those slices needs no timer.
  if (report.finished()) layout_ = nullptr;
  attach(report.store());
  if (layout_) {
    layoutTimer_ = new QTimer(this);
    // A zero interval fires whenever the event loop is idle, so each 15 ms slice alternates with
    // input handling.
    layoutTimer_->setInterval(0);
    connect(layoutTimer_, &QTimer::timeout, this, &ReportPreviewWindow::layOutSlice);
    layoutTimer_->start();
  }
}

ReportPreviewWindow::~ReportPreviewWindow() { detach(); }

void ReportPreviewWindow::attach(PageStore& store) {
  // The previous store stops calling back into this window before the new one is hooked.
  detach();
  store_ = &store;
  view_->store = store_;
  // The lambdas capture this; detach() clears them, so a store that outlives the window never
  // calls a dead object.
  store.onPageAdded = [this](size_t page, const std::vector<TextRun>& texts) { pageAdded(page, texts); };
  store.onPageCompleted = [this](size_t page, const std::vector<TextRun>& texts) { pageCompleted(page, texts); };
  view_->relayout();
  updateZoomBox();
  updatePageStatus();
}

// The store may outlive the window: it must not call back into it.
void ReportPreviewWindow::detach() {
  if (!store_) return;
  store_->onPageAdded = nullptr;
  store_->onPageCompleted = nullptr;
}

// layout_ is cleared once layout ends or is abandoned, so this is false afterwards as well.
bool ReportPreviewWindow::layingOut() const { return layout_ && !layout_->finished(); }

void ReportPreviewWindow::stopLayout() {
  if (layoutTimer_) layoutTimer_->stop();
  layout_ = nullptr;
}

void ReportPreviewWindow::done(int result) {
  // Overrides every way of closing (accept, reject, Escape, an error), so the timer never runs a
  // slice after the window is done.
  stopLayout();  // closed: the rest is not laid out
  QDialog::done(result);
}

void ReportPreviewWindow::layOutSlice() {
  if (!layout_) return;
  try {
    // false means the report is finished: the timer stops, and the page count and find count show
    // their final values instead of the ellipsis.
    if (!layout_->layOut(kSliceMs)) {
      stopLayout();
      updatePageStatus();
      updateFindStatus();
    }
  } catch (...) {
    // Kept for the caller, which rethrows it via layoutError(); the window closes as rejected.
    layoutError_ = std::current_exception();
    done(QDialog::Rejected);
  }
}

bool ReportPreviewWindow::layOutAll() {
  // Not laying out means finished, stopped or failed, and only a kept error makes this fail.
  if (!layingOut()) return !layoutError_;
  // A 0..0 range makes the dialog a busy indicator. It only appears after 300 ms, so a short
  // remainder shows nothing.
  QProgressDialog progress(u("Подготовка отчёта"), u("Отмена"), 0, 0, this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  // Stopped so processEvents below does not run layOutSlice alongside this loop.
  layoutTimer_->stop();
  try {
    while (layout_->layOut(kSliceMs)) {
      progress.setLabelText(u("Подготовка отчёта: листов ") + groupedNumber(pageCount()));
      progress.setValue(0);
      // Lets the user cancel or close the window. Closing goes through done(), which clears
      // layout_, hence the check after it.
      QCoreApplication::processEvents();
      if (progress.wasCanceled() || !layout_) break;
    }
  } catch (...) {
    layoutError_ = std::current_exception();
    done(QDialog::Rejected);
    return false;
  }
  // The window was closed mid-loop: success only if the store got finished anyway.
  if (!layout_) return store_->finished();  // the window was closed meanwhile
  if (!layout_->finished()) {
    // A cancel leaves the rest to the background timer, and the caller writes nothing.
    layoutTimer_->start();  // stopped by the user: the layout goes on in the background
    return false;
  }
  stopLayout();
  updatePageStatus();
  updateFindStatus();
  return true;
}

void ReportPreviewWindow::pageAdded(size_t page, const std::vector<TextRun>& texts) {
  view_->appendPages();
  // A new page's texts are searched from index 0.
  findInNewTexts(page, texts, 0);
  updatePageStatus();
}

void ReportPreviewWindow::pageCompleted(size_t page, const std::vector<TextRun>& texts) {
  // Only the texts added on completion, those past the early ones, are searched, so a match is not
  // counted twice.
  findInNewTexts(page, texts, store_->earlyTextCount(page));
  const QRect r = view_->pageRect(static_cast<int>(page));
  // The late texts change the page's picture, so the page is repainted, but only when it is in
  // sight.
  if (r.intersects(view_->visibleRegion().boundingRect())) view_->update(r);
}

void ReportPreviewWindow::findInNewTexts(size_t page, const std::vector<TextRun>& texts, size_t first) {
  // No search active: nothing to add.
  if (lastFind_.isEmpty()) return;
  const bool hadMatch = !view_->matches.empty();
  findIn(page, texts, first);
  if (!hadMatch && !view_->matches.empty()) {  // the first match of a search that had none: show it
    matchIndex_ = 0;
    view_->current = 0;
    scrollToMatch();
    view_->update();
  }
  updateFindStatus();
}

void ReportPreviewWindow::findIn(size_t page, std::span<const TextRun> texts, size_t first) {
  auto& matches = view_->matches;
  // (page, INT_MAX) places the insertion point after every match of this page and earlier ones,
  // keeping matches sorted by page.
  auto at = std::upper_bound(matches.begin(), matches.end(), std::make_pair(static_cast<int>(page), INT_MAX));
  const auto before = at - matches.begin();
  std::vector<std::pair<int, int>> found;
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i].text.contains(lastFind_, Qt::CaseInsensitive))
      found.emplace_back(static_cast<int>(page), static_cast<int>(first + i));
  if (found.empty()) return;
  matches.insert(at, found.begin(), found.end());
  // The match shown stays the same one.
  if (matchIndex_ >= before) {
    matchIndex_ += static_cast<int>(found.size());
    view_->current = matchIndex_;
  }
}

void ReportPreviewWindow::setupWindow() {
  setWindowTitle(u("Предварительный просмотр"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Two bars, side by side when the window is wide enough for both and one
  // under the other when it is not, so that no button hides behind a bar's
  // overflow arrow on a small screen.
  bars_ = new QBoxLayout(QBoxLayout::LeftToRight);
  bars_->setSpacing(0);
  layout->addLayout(bars_);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("pagesBar"));
  bars_->addWidget(bar);

  // The zoom box names the zoom shown; a zoom may also be typed ("120").
  zoomBox_ = new QComboBox(bar);
  zoomBox_->setEditable(true);
  // A typed zoom is applied by onZoomTyped, not added to the list.
  zoomBox_->setInsertPolicy(QComboBox::NoInsert);
  for (int z : {50, 75, 100, 125, 150, 200, 300}) zoomBox_->addItem(QString::number(z) + u(" %"), z / 100.0);
  // Data 0.0 marks page-width fitting. updateZoomBox skips zero data, so this item never shows as
  // the current one.
  zoomBox_->addItem(u("По ширине"), 0.0);
  zoomBox_->setToolTip(u("Масштаб"));
  zoomBox_->setMinimumContentsLength(9);
  // activated fires only on the user's choice, not when updateZoomBox sets the index.
  connect(zoomBox_, &QComboBox::activated, this, [this](int i) {
    const double z = zoomBox_->itemData(i).toDouble();
    if (z == 0.0) fitPageWidth();
    else setZoom(z);
  });
  connect(zoomBox_->lineEdit(), &QLineEdit::returnPressed, this, &ReportPreviewWindow::onZoomTyped);
  bar->addWidget(zoomBox_);
  bar->addAction(u("+"), this, &ReportPreviewWindow::zoomIn)->setToolTip(u("Увеличить"));
  bar->addAction(u("−"), this, &ReportPreviewWindow::zoomOut)->setToolTip(u("Уменьшить"));
  bar->addSeparator();

  // Adds a page button with a standard icon, its caption and tooltip, and an object name by which
  // it can be found.
  const auto pageAction = [&](QStyle::StandardPixmap icon, const char* tip, void (ReportPreviewWindow::*go)(),
                              const char* name) {
    QAction* a = bar->addAction(style()->standardIcon(icon), u(tip), this, go);
    a->setToolTip(u(tip));
    a->setObjectName(QString::fromLatin1(name));
  };
  pageAction(QStyle::SP_MediaSkipBackward, "Первый лист (Ctrl+Home)", &ReportPreviewWindow::firstPage, "firstPage");
  pageAction(QStyle::SP_MediaSeekBackward, "Предыдущий лист (PgUp)", &ReportPreviewWindow::previousPage,
             "previousPage");
  bar->addWidget(new QLabel(u(" Лист "), bar));
  pageEdit_ = new QLineEdit(bar);
  pageEdit_->setObjectName(QStringLiteral("pageEdit"));
  pageEdit_->setAlignment(Qt::AlignRight);
  // Starts at 1..1; updatePageStatus widens the range as pages arrive.
  pageEdit_->setValidator(new QIntValidator(1, 1, pageEdit_));
  pageEdit_->setToolTip(u("Номер листа: введите и нажмите Enter"));
  connect(pageEdit_, &QLineEdit::returnPressed, this, [this] { goToPage(pageEdit_->text().toInt()); });
  bar->addWidget(pageEdit_);
  pageCountLabel_ = new QLabel(bar);
  // Room for the total from the start: the toolbar keeps its place when it arrives.
  pageCountLabel_->setMinimumWidth(pageCountLabel_->fontMetrics().horizontalAdvance(u(" из 999 999 ")));
  bar->addWidget(pageCountLabel_);
  pageAction(QStyle::SP_MediaSeekForward, "Следующий лист (PgDn)", &ReportPreviewWindow::nextPage, "nextPage");
  pageAction(QStyle::SP_MediaSkipForward, "Последний лист (Ctrl+End)", &ReportPreviewWindow::lastPage, "lastPage");
  bar->addSeparator();

  bar->addAction(u("Открыть"), this, &ReportPreviewWindow::onLoad);
  bar->addAction(u("Сохранить"), this, &ReportPreviewWindow::onSave);
  bar->addAction(u("Печать"), this, &ReportPreviewWindow::onPrint)->setShortcut(QKeySequence::Print);

  bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("toolsBar"));
  bars_->addWidget(bar, 1);
  findEdit_ = new QLineEdit(bar);
  findEdit_->setPlaceholderText(u("Найти текст"));
  findEdit_->setMinimumWidth(140);
  findEdit_->setMaximumWidth(200);
  connect(findEdit_, &QLineEdit::returnPressed, this, &ReportPreviewWindow::onFind);
  bar->addWidget(findEdit_);
  bar->addAction(u("Найти"), this, &ReportPreviewWindow::onFind);
  findStatus_ = new QLabel(bar);
  findStatus_->setObjectName(QStringLiteral("findStatus"));
  bar->addWidget(findStatus_);
  bar->addSeparator();
  QAction* help = bar->addAction(u("Справка"), this, &ReportPreviewWindow::onHelpClicked);
  help->setShortcut(QKeySequence::HelpContents);
  help->setObjectName(QStringLiteral("help"));
  bar->addAction(u("Закрыть"), this, &QDialog::accept)->setObjectName(QStringLiteral("close"));

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new PageView(scroll_);
  scroll_->setWidget(view_);
  layout->addWidget(scroll_);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportPreviewWindow::onScrolled);
  auto* findShortcut = new QShortcut(QKeySequence::Find, this);
  connect(findShortcut, &QShortcut::activated, this, [this] { findEdit_->setFocus(); });
  auto* nextShortcut = new QShortcut(QKeySequence::FindNext, this);
  connect(nextShortcut, &QShortcut::activated, this, [this] { findNext(); });

  // Page keys work wherever the focus is: the find line, the zoom box and
  // the page number would otherwise keep them for themselves.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

  // Wide enough for both bars in one row with a six-digit page count, as
  // far as the screen allows; the bars go one under the other on a
  // narrower screen.
  ui::fitToScreen(*this, QSize(std::max(1000, oneRowWidth()), 760));
  arrangeBars();
}

int ReportPreviewWindow::oneRowWidth() const {
  int width = 0;
  // Each item of bars_ is one of the two toolbars, and their size hints include the current text
  // of the find count.
  for (int i = 0; i < bars_->count(); ++i) width += bars_->itemAt(i)->widget()->sizeHint().width();
  return width;
}

void ReportPreviewWindow::arrangeBars() {
  const auto direction = width() >= oneRowWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Set only on a change, to spare a relayout on every resize.
  if (bars_->direction() != direction) bars_->setDirection(direction);
}

void ReportPreviewWindow::resizeEvent(QResizeEvent* event) {
  arrangeBars();
  QDialog::resizeEvent(event);
}

double ReportPreviewWindow::zoom() const { return view_->zoom; }

void ReportPreviewWindow::setZoom(double z) {
  // Taken before relayout, since relayout and the scroll it causes can move the current page
  // through onScrolled.
  const int page = currentPage_;
  view_->zoom = std::clamp(z, kMinZoom, kMaxZoom);
  view_->relayout();
  updateZoomBox();
  if (matchIndex_ >= 0) scrollToMatch();
  else goToPage(page);  // the page read stays in sight
}

// Steps by a factor of 1.25: 100 % becomes 125 %, then 156 % (1.5625, rounded by updateZoomBox).
void ReportPreviewWindow::zoomIn() { setZoom(zoom() * 1.25); }
void ReportPreviewWindow::zoomOut() { setZoom(zoom() / 1.25); }

void ReportPreviewWindow::fitPageWidth() {
  // Starting at 1 keeps the division below finite when there are no pages yet.
  double widest = 1;
  for (size_t i = 0; i < store_->pageCount(); ++i) widest = std::max(widest, store_->pageWidth(i));
  const double avail = scroll_->viewport()->width() - 2 * kGap;
  // Since scale() is zoom × dpi / kUnitsPerInch, this zoom makes the widest page exactly fill the
  // viewport less a gap on each side; setZoom then clamps it.
  setZoom(avail / (widest * view_->logicalDpiY() / kUnitsPerInch));
}

QString ReportPreviewWindow::zoomText() const { return zoomBox_->currentText(); }

void ReportPreviewWindow::updateZoomBox() {
  // Changing the box here must not trigger a zoom change of its own.
  const QSignalBlocker quiet(zoomBox_);
  int match = -1;
  for (int i = 0; i < zoomBox_->count(); ++i) {
    const double z = zoomBox_->itemData(i).toDouble();
    // Float zooms are compared with a tolerance; when no preset matches, the index stays -1.
    if (z > 0 && std::abs(z - zoom()) < 1e-6) match = i;
  }
  zoomBox_->setCurrentIndex(match);
  // Whatever way the zoom was reached (a preset, the page width, + and −),
  // the box names the zoom shown.
  zoomBox_->setEditText(QString::number(std::lround(zoom() * 100)) + u(" %"));
}

void ReportPreviewWindow::onZoomTyped() {
  QString t = zoomBox_->currentText();
  t.remove(QLatin1Char('%'));
  bool ok = false;
  // Accepts "120", "120 %" or "87,5"; for example, "87,5" becomes 87.5, a zoom of 0.875.
  const double percent = t.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  // Unparsable or non-positive input restores the text of the zoom shown.
  if (ok && percent > 0) setZoom(percent / 100.0);
  else updateZoomBox();
}

int ReportPreviewWindow::pageCount() const { return static_cast<int>(store_->pageCount()); }

void ReportPreviewWindow::goToPage(int page) {
  if (pageCount() == 0) return;
  page = std::clamp(page, 1, pageCount());
  // onScrolled would recompute the current page from the scroll position; the flag keeps the page
  // gone to.
  navigating_ = true;
  // Half a gap of grey shows above the page.
  scroll_->verticalScrollBar()->setValue(view_->pageTop(page - 1) - kGap / 2);
  navigating_ = false;
  // The last pages may stand higher than the scroll can bring them; the
  // page gone to is the current one all the same.
  currentPage_ = page;
  updatePageStatus();
}

void ReportPreviewWindow::onScrolled() {
  if (navigating_) return;
  const int top = scroll_->verticalScrollBar()->value();
  // The page showing most rows in the viewport, turned from 0-based to 1-based.
  currentPage_ = view_->mostVisiblePage(top, top + scroll_->viewport()->height()) + 1;
  updatePageStatus();
}

QString ReportPreviewWindow::groupedNumber(long long n) {
  QString digits = QString::number(n < 0 ? -n : n);
  // Separators are inserted from the right every three digits: "3535" becomes "3 535", and
  // "1234567" becomes "1 234 567".
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QChar(0x202F));
  // The sign is put back in front of the grouped digits.
  return n < 0 ? QLatin1Char('-') + digits : digits;
}

// The count while it is not known yet.
static QString pagesOf(const PageStore& store) {
  return store.finished() ? ReportPreviewWindow::groupedNumber(static_cast<long long>(store.pageCount())) : u("…");
}

QString ReportPreviewWindow::pageStatus() const { return u("Лист ") + groupedNumber(currentPage_) + u(" из ") + pagesOf(*store_); }

void ReportPreviewWindow::updatePageStatus() {
  // Rewritten unless the edit has focus and already shows the page, so an unchanged edit being
  // typed in keeps its cursor.
  if (!pageEdit_->hasFocus() || pageEdit_->text() != QString::number(currentPage_))
    pageEdit_->setText(QString::number(currentPage_));
  pageCountLabel_->setText(u(" из ") + pagesOf(*store_) + u(" "));
  // The edit is as wide as one digit more than the count needs, plus 12 pixels: 3 535 pages gives
  // the width of "00000" plus 12.
  const int digits = static_cast<int>(QString::number(std::max(1, pageCount())).size());
  pageEdit_->setFixedWidth(pageEdit_->fontMetrics().horizontalAdvance(QString(digits + 1, QLatin1Char('0'))) + 12);
  if (auto* v = qobject_cast<const QIntValidator*>(pageEdit_->validator()))
    const_cast<QIntValidator*>(v)->setRange(1, std::max(1, pageCount()));
}

bool ReportPreviewWindow::navigationKey(QKeyEvent* e) {
  // Home and End act only with Ctrl, so plain Home and End still move a line edit's cursor; PgUp
  // and PgDn act with any modifiers.
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_PageUp: previousPage(); return true;
    case Qt::Key_PageDown: nextPage(); return true;
    case Qt::Key_Home:
      if (!ctrl) return false;
      firstPage();
      return true;
    case Qt::Key_End:
      if (!ctrl) return false;
      lastPage();
      return true;
    default: return false;
  }
}

bool ReportPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    const bool ctrl = ke->modifiers() & Qt::ControlModifier;
    const int k = ke->key();
    const bool ours = k == Qt::Key_PageUp || k == Qt::Key_PageDown || (ctrl && (k == Qt::Key_Home || k == Qt::Key_End));
    if (ours) {
      // Claim the key from a line edit's own shortcuts, then act on the press.
      if (event->type() == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride makes Qt deliver the key as a key press instead of to a
        // child's shortcut; false lets that happen.
        event->accept();
        return false;
      }
      // true consumes the press before the focused widget sees it.
      return navigationKey(ke);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ReportPreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (!navigationKey(event)) QDialog::keyPressEvent(event);
}

int ReportPreviewWindow::find(const QString& text) {
  lastFind_ = text;
  // Every new search starts clean; an empty text leaves no matches, which ends the search.
  view_->matches.clear();
  view_->current = -1;
  matchIndex_ = -1;
  for (size_t p = 0; !text.isEmpty() && p < store_->pageCount(); ++p) {
    // Provisional texts of the page total are not searched: they change.
    findIn(p, store_->finalTexts(p), 0);
  }
  if (!view_->matches.empty()) {
    matchIndex_ = 0;
    view_->current = 0;
  }
  // Without a match, matchIndex_ is -1 and this does nothing.
  scrollToMatch();
  updateFindStatus();
  view_->update();
  return static_cast<int>(view_->matches.size());
}

bool ReportPreviewWindow::findNext() {
  if (view_->matches.empty()) return false;
  // Wraps around: with 5 matches, index 4 goes back to 0.
  matchIndex_ = (matchIndex_ + 1) % static_cast<int>(view_->matches.size());
  view_->current = matchIndex_;
  scrollToMatch();
  updateFindStatus();
  view_->update();
  return true;
}

QString ReportPreviewWindow::findStatus() const {
  if (lastFind_.isEmpty()) return {};
  if (view_->matches.empty()) return u("не найдено");
  // matchIndex_ is 0-based: index 1 of 5 reads "2 из 5".
  return groupedNumber(matchIndex_ + 1) + u(" из ") + groupedNumber(static_cast<long long>(view_->matches.size()));
}

void ReportPreviewWindow::updateFindStatus() {
  findStatus_->setText(QStringLiteral(" ") + findStatus() + QStringLiteral(" "));
  // A longer count may no longer fit beside the page bar.
  arrangeBars();  // a longer count may no longer fit beside the page bar
}

int ReportPreviewWindow::currentMatchPage() const {
  return matchIndex_ < 0 ? -1 : view_->matches[matchIndex_].first;
}

void ReportPreviewWindow::scrollToMatch() {
  if (matchIndex_ < 0) return;
  const auto [page, run] = view_->matches[matchIndex_];
  const auto pg = store_->page(page);
  const TextRun& t = pg->texts[run];
  const double s = view_->scale();
  navigating_ = true;
  // Brings the run's top-left corner into view with 50 by 80 pixels of margin around it.
  scroll_->ensureVisible(static_cast<int>(kGap + t.clipX * s), static_cast<int>(view_->pageTop(page) + t.clipY * s),
                         50, 80);
  navigating_ = false;
  currentPage_ = page + 1;
  updatePageStatus();
}

void ReportPreviewWindow::onFind() {
  const QString text = findEdit_->text();
  // Enter again on the same text steps through the matches; a changed text, or one without
  // matches, starts a new search.
  if (text == lastFind_ && !view_->matches.empty()) {
    findNext();
    return;
  }
  find(text);  // the count shows beside the find line
}

void ReportPreviewWindow::savePdf(const QString& path) {
  // Writes only when all the pages are laid out, so a cancelled or failed layout writes no partial
  // file.
  if (layOutAll()) writePdf(*store_, path.toStdString(), windowTitle());
}

void ReportPreviewWindow::saveReport(const QString& path) {
  if (layOutAll()) store_->save(path.toStdString());
}

void ReportPreviewWindow::loadReport(const QString& path) {
  // Loaded first: a load that throws leaves the window on the old report with its search intact.
  auto loaded = std::make_unique<PageStore>(PreparedReport::load(path.toStdString()));
  stopLayout();  // the report being laid out is no longer shown
  find(QString());
  // Attached before ownStore_ is replaced, so the old owned store is detached before the move
  // destroys it.
  attach(*loaded);
  // Here the old owned store, if any, is destroyed.
  ownStore_ = std::move(loaded);
  goToPage(1);
}

void ReportPreviewWindow::showError(const std::exception& e) {
  // errorText gives Windows-1251 text, which is converted to UTF-8 for Qt.
  QMessageBox::warning(this, windowTitle(), QString::fromStdString(text::cp1251ToUtf8(os::errorText(e))));
}

void ReportPreviewWindow::onSave() {
  QString filter;
  const QString pdf = u("Документ PDF (*.pdf)"), frp = u("Подготовленный отчет (*.frp)");
  QString path = QFileDialog::getSaveFileName(this, u("Сохранить отчет"), QString(), pdf + u(";;") + frp, &filter);
  if (path.isEmpty()) return;
  try {
    // The chosen filter or a typed .frp extension picks the format; otherwise PDF. A missing
    // extension is appended, so "report" saved as PDF becomes "report.pdf".
    if (filter == frp || path.endsWith(u(".frp"), Qt::CaseInsensitive)) {
      if (!path.endsWith(u(".frp"), Qt::CaseInsensitive)) path += u(".frp");
      saveReport(path);
    } else {
      if (!path.endsWith(u(".pdf"), Qt::CaseInsensitive)) path += u(".pdf");
      savePdf(path);
    }
  } catch (const std::exception& e) {
    showError(e);
  }
}

void ReportPreviewWindow::onLoad() {
  const QString path =
      QFileDialog::getOpenFileName(this, u("Открыть отчет"), QString(), u("Подготовленный отчет (*.frp)"));
  if (path.isEmpty()) return;
  try {
    loadReport(path);
  } catch (const std::exception& e) {
    showError(e);
  }
}

void ReportPreviewWindow::onPrint() {
  // Printing needs every page, so it waits for the layout; a cancel prints nothing.
  if (!layOutAll()) return;
  QPrinter printer(QPrinter::HighResolution);
  // The pages offered default to the whole report.
  printer.setFromTo(1, pageCount());
  QPrintDialog dlg(&printer, this);
  dlg.setMinMax(1, pageCount());
  if (dlg.exec() != QDialog::Accepted) return;
  try {
    printReport(*store_, printer);
  } catch (const std::exception& e) {
    showError(e);
  }
}

void ReportPreviewWindow::onHelpClicked() {
  // A caller-supplied handler replaces the built-in help box.
  if (onHelp) {
    onHelp();
    return;
  }
  QMessageBox::information(
      this, u("Справка"),
      u("Масштаб: выберите в списке или нажмите «+» и «−».\n"
        "Открыть: показать ранее сохраненный отчет (*.frp).\n"
        "Сохранить: записать отчет в PDF или как подготовленный отчет (*.frp).\n"
        "Печать: выбрать принтер и страницы (Ctrl+P).\n"
        "Найти: введите текст и нажмите Enter; повторное нажатие (F3) ищет дальше.\n"
        "Закрыть: вернуться к подготовке файла с данными."));
}

}  // namespace kebank::reportengine
