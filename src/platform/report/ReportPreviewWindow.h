// The report engine's own preview: a modal window over a prepared report with
// zoom, page navigation ("Лист 3 из 3 535", first / previous / next / last,
// a typed page number; PgUp, PgDn, Ctrl+Home and Ctrl+End wherever the focus
// is), load, save (PDF or prepared report), print, find ("2 из 5"), help and
// close. Pages are painted by the same routine as PDF and print
// (ReportRender.h).
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "platform/report/PreparedReport.h"

class QScrollArea;
class QLineEdit;
class QComboBox;
class QLabel;
class QKeyEvent;

namespace kebank::report {

class PageView;

class ReportPreviewWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ReportPreviewWindow(PreparedReport report, QWidget* parent = nullptr);
  ~ReportPreviewWindow() override;

  const PreparedReport& report() const { return report_; }

  double zoom() const;  // 1.0 = 100 %
  void setZoom(double zoom);
  void zoomIn();
  void zoomOut();
  void fitPageWidth();
  // The zoom as the zoom box names it ("156 %"), whichever way it was set.
  QString zoomText() const;

  // Pages are counted from 1. The current page is the one the window shows
  // most of, or the one last gone to.
  int pageCount() const;
  int currentPage() const { return currentPage_; }
  void goToPage(int page);  // held to 1..pageCount()
  void firstPage() { goToPage(1); }
  void previousPage() { goToPage(currentPage_ - 1); }
  void nextPage() { goToPage(currentPage_ + 1); }
  void lastPage() { goToPage(pageCount()); }
  // "Лист 3 из 3 535".
  QString pageStatus() const;
  // "2 из 5" while a search has matches, "не найдено" after one without.
  QString findStatus() const;
  // A whole number with its thousands apart: 3535 -> "3 535" (narrow no-break space).
  static QString groupedNumber(long long n);

  // Marks every text run that contains text (without regard to letter case)
  // and shows the first; returns how many runs matched.
  int find(const QString& text);
  // Shows the next match (wrapping); false when there is none.
  bool findNext();
  int currentMatchPage() const;  // 0-based page of the shown match, -1 without one

  // Throw IoError (Windows-1251 message naming the file).
  void savePdf(const QString& path) const;
  void saveReport(const QString& path) const;
  void loadReport(const QString& path);

  // What the help button does; the default shows a short description of the window.
  std::function<void()> onHelp;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool navigationKey(QKeyEvent* event);
  void onScrolled();
  void updatePageStatus();
  void updateFindStatus();
  void onZoomTyped();
  void onSave();
  void onLoad();
  void onPrint();
  void onFind();
  void onHelpClicked();
  void showError(const std::exception& e);
  void updateZoomBox();
  void scrollToMatch();

  PreparedReport report_;
  PageView* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QLineEdit* pageEdit_ = nullptr;
  QLabel* pageCountLabel_ = nullptr;
  QLabel* findStatus_ = nullptr;
  QString lastFind_;
  int matchIndex_ = -1;
  int currentPage_ = 1;
  bool navigating_ = false;  // the window itself is scrolling
};

}  // namespace kebank::report
