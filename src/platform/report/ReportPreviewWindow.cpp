#include "platform/report/ReportPreviewWindow.h"

#include <QAction>
#include <QComboBox>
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
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/report/ReportRender.h"
#include "platform/text/CodePage.h"

namespace kebank::report {

namespace {
constexpr int kGap = 12;  // pixels between pages and around them
constexpr double kMinZoom = 0.25, kMaxZoom = 4.0;
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// The pages one under another, at the window's zoom.
class PageView : public QWidget {
 public:
  PageView(const PreparedReport& r, QWidget* parent) : QWidget(parent), r_(r) {}
  double zoom = 1.0;
  std::vector<std::pair<int, int>> matches;  // page, text run
  int current = -1;

  double scale() const { return zoom * logicalDpiY() / kUnitsPerInch; }
  // Top of a page (0-based) in the view, in pixels.
  int pageTop(int page) const { return page < static_cast<int>(tops_.size()) ? tops_[page] : kGap; }
  int pageHeight(int page) const { return static_cast<int>(std::ceil(r_.pages[page].height * scale())); }
  // The page (0-based) that shows most in the rows top..bottom of the view.
  int mostVisiblePage(int top, int bottom) const {
    if (tops_.empty()) return 0;
    // The first page that ends below top, then the few that follow in sight.
    int p = static_cast<int>(std::upper_bound(tops_.begin(), tops_.end(), top) - tops_.begin()) - 1;
    p = std::max(p, 0);
    int best = p, bestShown = -1;
    for (int i = p; i < static_cast<int>(tops_.size()) && tops_[i] < bottom; ++i) {
      const int shown = std::min(bottom, tops_[i] + pageHeight(i)) - std::max(top, tops_[i]);
      if (shown > bestShown) {
        best = i;
        bestShown = shown;
      }
    }
    return best;
  }
  void relayout() {
    int w = 0, h = kGap;
    tops_.clear();
    tops_.reserve(r_.pages.size());
    for (const auto& p : r_.pages) {
      tops_.push_back(h);
      w = std::max(w, static_cast<int>(std::ceil(p.width * scale())));
      h += static_cast<int>(std::ceil(p.height * scale())) + kGap;
    }
    setFixedSize(w + 2 * kGap, h);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), QColor(128, 128, 128));
    const double s = scale();
    const int firstShown = mostVisiblePage(e->rect().top(), e->rect().top() + 1);
    for (size_t i = static_cast<size_t>(std::max(0, firstShown - 1)); i < r_.pages.size(); ++i) {
      const auto& page = r_.pages[i];
      const int y = pageTop(static_cast<int>(i));
      if (y > e->rect().bottom()) break;
      const int ph = static_cast<int>(std::ceil(page.height * s));
      const QRect pageRect(kGap, y, static_cast<int>(std::ceil(page.width * s)), ph);
      if (pageRect.intersects(e->rect())) {
        p.save();
        p.translate(kGap, y);
        paintPage(p, page, r_.fonts, s);
        for (size_t m = 0; m < matches.size(); ++m) {
          if (matches[m].first != static_cast<int>(i)) continue;
          const TextRun& t = page.texts[matches[m].second];
          const QColor c = static_cast<int>(m) == current ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 90);
          p.fillRect(QRectF(t.clipX * s, t.clipY * s, t.clipW * s, t.clipH * s), c);
        }
        p.restore();
      }
    }
  }

 private:
  const PreparedReport& r_;
  std::vector<int> tops_;
};

ReportPreviewWindow::ReportPreviewWindow(PreparedReport report, QWidget* parent)
    : QDialog(parent), report_(std::move(report)) {
  setWindowTitle(u("Предварительный просмотр"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);

  // The zoom box names the zoom shown; a zoom may also be typed ("120").
  zoomBox_ = new QComboBox(bar);
  zoomBox_->setEditable(true);
  zoomBox_->setInsertPolicy(QComboBox::NoInsert);
  for (int z : {50, 75, 100, 125, 150, 200, 300}) zoomBox_->addItem(QString::number(z) + u(" %"), z / 100.0);
  zoomBox_->addItem(u("По ширине"), 0.0);
  zoomBox_->setToolTip(u("Масштаб"));
  zoomBox_->setMinimumContentsLength(9);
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
  pageEdit_->setValidator(new QIntValidator(1, std::max(1, pageCount()), pageEdit_));
  pageEdit_->setToolTip(u("Номер листа: введите и нажмите Enter"));
  connect(pageEdit_, &QLineEdit::returnPressed, this, [this] { goToPage(pageEdit_->text().toInt()); });
  bar->addWidget(pageEdit_);
  pageCountLabel_ = new QLabel(bar);
  bar->addWidget(pageCountLabel_);
  pageAction(QStyle::SP_MediaSeekForward, "Следующий лист (PgDn)", &ReportPreviewWindow::nextPage, "nextPage");
  pageAction(QStyle::SP_MediaSkipForward, "Последний лист (Ctrl+End)", &ReportPreviewWindow::lastPage, "lastPage");
  bar->addSeparator();

  bar->addAction(u("Открыть"), this, &ReportPreviewWindow::onLoad);
  bar->addAction(u("Сохранить"), this, &ReportPreviewWindow::onSave);
  bar->addAction(u("Печать"), this, &ReportPreviewWindow::onPrint)->setShortcut(QKeySequence::Print);
  bar->addSeparator();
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
  bar->addAction(u("Справка"), this, &ReportPreviewWindow::onHelpClicked)->setShortcut(QKeySequence::HelpContents);
  bar->addAction(u("Закрыть"), this, &QDialog::accept);

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new PageView(report_, scroll_);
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

  resize(1000, 760);
  view_->relayout();
  updateZoomBox();
  updatePageStatus();
}

ReportPreviewWindow::~ReportPreviewWindow() = default;

double ReportPreviewWindow::zoom() const { return view_->zoom; }

void ReportPreviewWindow::setZoom(double z) {
  const int page = currentPage_;
  view_->zoom = std::clamp(z, kMinZoom, kMaxZoom);
  view_->relayout();
  updateZoomBox();
  if (matchIndex_ >= 0) scrollToMatch();
  else goToPage(page);  // the page read stays in sight
}

void ReportPreviewWindow::zoomIn() { setZoom(zoom() * 1.25); }
void ReportPreviewWindow::zoomOut() { setZoom(zoom() / 1.25); }

void ReportPreviewWindow::fitPageWidth() {
  double widest = 1;
  for (const auto& p : report_.pages) widest = std::max(widest, p.width);
  const double avail = scroll_->viewport()->width() - 2 * kGap;
  setZoom(avail / (widest * view_->logicalDpiY() / kUnitsPerInch));
}

QString ReportPreviewWindow::zoomText() const { return zoomBox_->currentText(); }

void ReportPreviewWindow::updateZoomBox() {
  const QSignalBlocker quiet(zoomBox_);
  int match = -1;
  for (int i = 0; i < zoomBox_->count(); ++i) {
    const double z = zoomBox_->itemData(i).toDouble();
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
  const double percent = t.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (ok && percent > 0) setZoom(percent / 100.0);
  else updateZoomBox();
}

int ReportPreviewWindow::pageCount() const { return static_cast<int>(report_.pages.size()); }

void ReportPreviewWindow::goToPage(int page) {
  if (pageCount() == 0) return;
  page = std::clamp(page, 1, pageCount());
  navigating_ = true;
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
  currentPage_ = view_->mostVisiblePage(top, top + scroll_->viewport()->height()) + 1;
  updatePageStatus();
}

QString ReportPreviewWindow::groupedNumber(long long n) {
  QString digits = QString::number(n < 0 ? -n : n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QChar(0x202F));
  return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString ReportPreviewWindow::pageStatus() const {
  return u("Лист ") + groupedNumber(currentPage_) + u(" из ") + groupedNumber(pageCount());
}

void ReportPreviewWindow::updatePageStatus() {
  if (!pageEdit_->hasFocus() || pageEdit_->text() != QString::number(currentPage_))
    pageEdit_->setText(QString::number(currentPage_));
  pageCountLabel_->setText(u(" из ") + groupedNumber(pageCount()) + u(" "));
  const int digits = static_cast<int>(QString::number(std::max(1, pageCount())).size());
  pageEdit_->setFixedWidth(pageEdit_->fontMetrics().horizontalAdvance(QString(digits + 1, QLatin1Char('0'))) + 12);
  if (auto* v = qobject_cast<const QIntValidator*>(pageEdit_->validator()))
    const_cast<QIntValidator*>(v)->setRange(1, std::max(1, pageCount()));
}

bool ReportPreviewWindow::navigationKey(QKeyEvent* e) {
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
        event->accept();
        return false;
      }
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
  view_->matches.clear();
  view_->current = -1;
  matchIndex_ = -1;
  if (!text.isEmpty()) {
    for (size_t p = 0; p < report_.pages.size(); ++p) {
      const auto& texts = report_.pages[p].texts;
      for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i].text.contains(text, Qt::CaseInsensitive))
          view_->matches.emplace_back(static_cast<int>(p), static_cast<int>(i));
    }
  }
  if (!view_->matches.empty()) {
    matchIndex_ = 0;
    view_->current = 0;
  }
  scrollToMatch();
  updateFindStatus();
  view_->update();
  return static_cast<int>(view_->matches.size());
}

bool ReportPreviewWindow::findNext() {
  if (view_->matches.empty()) return false;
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
  return groupedNumber(matchIndex_ + 1) + u(" из ") + groupedNumber(static_cast<long long>(view_->matches.size()));
}

void ReportPreviewWindow::updateFindStatus() { findStatus_->setText(QStringLiteral(" ") + findStatus() + QStringLiteral(" ")); }

int ReportPreviewWindow::currentMatchPage() const {
  return matchIndex_ < 0 ? -1 : view_->matches[matchIndex_].first;
}

void ReportPreviewWindow::scrollToMatch() {
  if (matchIndex_ < 0) return;
  const auto [page, run] = view_->matches[matchIndex_];
  const TextRun& t = report_.pages[page].texts[run];
  const double s = view_->scale();
  navigating_ = true;
  scroll_->ensureVisible(static_cast<int>(kGap + t.clipX * s), static_cast<int>(view_->pageTop(page) + t.clipY * s),
                         50, 80);
  navigating_ = false;
  currentPage_ = page + 1;
  updatePageStatus();
}

void ReportPreviewWindow::onFind() {
  const QString text = findEdit_->text();
  if (text == lastFind_ && !view_->matches.empty()) {
    findNext();
    return;
  }
  find(text);  // the count shows beside the find line
}

void ReportPreviewWindow::savePdf(const QString& path) const { writePdf(report_, path.toStdString(), windowTitle()); }
void ReportPreviewWindow::saveReport(const QString& path) const { report_.save(path.toStdString()); }

void ReportPreviewWindow::loadReport(const QString& path) {
  PreparedReport loaded = PreparedReport::load(path.toStdString());
  report_ = std::move(loaded);
  find(QString());
  view_->relayout();
  updateZoomBox();
  goToPage(1);
}

void ReportPreviewWindow::showError(const std::exception& e) {
  QMessageBox::warning(this, windowTitle(), QString::fromStdString(text::cp1251ToUtf8(e.what())));
}

void ReportPreviewWindow::onSave() {
  QString filter;
  const QString pdf = u("Документ PDF (*.pdf)"), frp = u("Подготовленный отчет (*.frp)");
  QString path = QFileDialog::getSaveFileName(this, u("Сохранить отчет"), QString(), pdf + u(";;") + frp, &filter);
  if (path.isEmpty()) return;
  try {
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
  QPrinter printer(QPrinter::HighResolution);
  printer.setFromTo(1, static_cast<int>(report_.pages.size()));
  QPrintDialog dlg(&printer, this);
  dlg.setMinMax(1, static_cast<int>(report_.pages.size()));
  if (dlg.exec() != QDialog::Accepted) return;
  try {
    printReport(report_, printer);
  } catch (const std::exception& e) {
    showError(e);
  }
}

void ReportPreviewWindow::onHelpClicked() {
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

}  // namespace kebank::report
