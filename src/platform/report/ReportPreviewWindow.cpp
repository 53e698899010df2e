#include "platform/report/ReportPreviewWindow.h"

#include <QComboBox>
#include <QFileDialog>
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
  int pageTop(int page) const {
    int y = kGap;
    for (int i = 0; i < page; ++i) y += static_cast<int>(std::ceil(r_.pages[i].height * scale())) + kGap;
    return y;
  }
  void relayout() {
    int w = 0, h = kGap;
    for (const auto& p : r_.pages) {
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
    int y = kGap;
    for (size_t i = 0; i < r_.pages.size(); ++i) {
      const auto& page = r_.pages[i];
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
      y += ph + kGap;
    }
  }

 private:
  const PreparedReport& r_;
};

ReportPreviewWindow::ReportPreviewWindow(PreparedReport report, QWidget* parent)
    : QDialog(parent), report_(std::move(report)) {
  setWindowTitle(u("Предварительный просмотр"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);

  zoomBox_ = new QComboBox(bar);
  zoomBox_->setEditable(false);
  for (int z : {50, 75, 100, 125, 150, 200, 300}) zoomBox_->addItem(QString::number(z) + u(" %"), z / 100.0);
  zoomBox_->addItem(u("По ширине"), 0.0);
  zoomBox_->setToolTip(u("Масштаб"));
  connect(zoomBox_, &QComboBox::activated, this, [this](int i) {
    const double z = zoomBox_->itemData(i).toDouble();
    if (z == 0.0) fitPageWidth();
    else setZoom(z);
  });
  bar->addWidget(zoomBox_);
  bar->addAction(u("+"), this, &ReportPreviewWindow::zoomIn)->setToolTip(u("Увеличить"));
  bar->addAction(u("−"), this, &ReportPreviewWindow::zoomOut)->setToolTip(u("Уменьшить"));
  bar->addSeparator();
  bar->addAction(u("Открыть"), this, &ReportPreviewWindow::onLoad);
  bar->addAction(u("Сохранить"), this, &ReportPreviewWindow::onSave);
  bar->addAction(u("Печать"), this, &ReportPreviewWindow::onPrint)->setShortcut(QKeySequence::Print);
  bar->addSeparator();
  findEdit_ = new QLineEdit(bar);
  findEdit_->setPlaceholderText(u("Найти текст"));
  findEdit_->setMaximumWidth(200);
  connect(findEdit_, &QLineEdit::returnPressed, this, &ReportPreviewWindow::onFind);
  bar->addWidget(findEdit_);
  bar->addAction(u("Найти"), this, &ReportPreviewWindow::onFind);
  bar->addSeparator();
  bar->addAction(u("Справка"), this, &ReportPreviewWindow::onHelpClicked)->setShortcut(QKeySequence::HelpContents);
  bar->addAction(u("Закрыть"), this, &QDialog::accept);
  status_ = new QLabel(bar);
  bar->addWidget(status_);

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new PageView(report_, scroll_);
  scroll_->setWidget(view_);
  layout->addWidget(scroll_);
  auto* findShortcut = new QShortcut(QKeySequence::Find, this);
  connect(findShortcut, &QShortcut::activated, this, [this] { findEdit_->setFocus(); });
  auto* nextShortcut = new QShortcut(QKeySequence::FindNext, this);
  connect(nextShortcut, &QShortcut::activated, this, [this] { findNext(); });

  resize(1000, 760);
  view_->relayout();
  updateZoomBox();
}

ReportPreviewWindow::~ReportPreviewWindow() = default;

double ReportPreviewWindow::zoom() const { return view_->zoom; }

void ReportPreviewWindow::setZoom(double z) {
  view_->zoom = std::clamp(z, kMinZoom, kMaxZoom);
  view_->relayout();
  updateZoomBox();
  scrollToMatch();
}

void ReportPreviewWindow::zoomIn() { setZoom(zoom() * 1.25); }
void ReportPreviewWindow::zoomOut() { setZoom(zoom() / 1.25); }

void ReportPreviewWindow::fitPageWidth() {
  double widest = 1;
  for (const auto& p : report_.pages) widest = std::max(widest, p.width);
  const double avail = scroll_->viewport()->width() - 2 * kGap;
  setZoom(avail / (widest * view_->logicalDpiY() / kUnitsPerInch));
}

void ReportPreviewWindow::updateZoomBox() {
  const QSignalBlocker quiet(zoomBox_);
  int match = zoomBox_->count() - 1;  // "По ширине" stands for any other zoom
  for (int i = 0; i < zoomBox_->count() - 1; ++i)
    if (std::abs(zoomBox_->itemData(i).toDouble() - zoom()) < 1e-6) match = i;
  zoomBox_->setCurrentIndex(match);
  status_->setText(QStringLiteral("  %1 %  ").arg(std::lround(zoom() * 100)) +
                   u("Страниц: ") + QString::number(report_.pages.size()));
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
  view_->update();
  return static_cast<int>(view_->matches.size());
}

bool ReportPreviewWindow::findNext() {
  if (view_->matches.empty()) return false;
  matchIndex_ = (matchIndex_ + 1) % static_cast<int>(view_->matches.size());
  view_->current = matchIndex_;
  scrollToMatch();
  view_->update();
  return true;
}

int ReportPreviewWindow::currentMatchPage() const {
  return matchIndex_ < 0 ? -1 : view_->matches[matchIndex_].first;
}

void ReportPreviewWindow::scrollToMatch() {
  if (matchIndex_ < 0) return;
  const auto [page, run] = view_->matches[matchIndex_];
  const TextRun& t = report_.pages[page].texts[run];
  const double s = view_->scale();
  scroll_->ensureVisible(static_cast<int>(kGap + t.clipX * s), static_cast<int>(view_->pageTop(page) + t.clipY * s),
                         50, 80);
}

void ReportPreviewWindow::onFind() {
  const QString text = findEdit_->text();
  if (text == lastFind_ && !view_->matches.empty()) {
    findNext();
    return;
  }
  if (find(text) == 0 && !text.isEmpty())
    QMessageBox::information(this, windowTitle(), u("Текст «") + text + u("» не найден."));
}

void ReportPreviewWindow::savePdf(const QString& path) const { writePdf(report_, path.toStdString(), windowTitle()); }
void ReportPreviewWindow::saveReport(const QString& path) const { report_.save(path.toStdString()); }

void ReportPreviewWindow::loadReport(const QString& path) {
  PreparedReport loaded = PreparedReport::load(path.toStdString());
  report_ = std::move(loaded);
  find(QString());
  view_->relayout();
  updateZoomBox();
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
