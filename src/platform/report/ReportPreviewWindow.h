// The report engine's own preview: a modal window over a prepared report with
// zoom, page navigation ("Лист 3 из 3 535", first / previous / next / last,
// a typed page number; PgUp, PgDn, Ctrl+Home and Ctrl+End wherever the focus
// is), load, save (PDF or prepared report), print, find ("2 из 5"), help and
// close. Pages are painted by the same routine as PDF and print
// (ReportRender.h).
//
// The pages come from a page store: the window keeps on screen only the few
// pages it paints. Over a report still being laid out the window opens on
// the first page and lays out the rest from its event loop, a short slice at
// a time, so that scrolling, paging and find go on meanwhile; the count reads
// "Лист 1 из …" until the last page is known, and the cells that show the
// total are repainted then. Print and save lay out what is left first.
// Closing the window stops the layout.
#pragma once

#include <QDialog>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/report/PreparedReport.h"

class QScrollArea;
class QLineEdit;
class QComboBox;
class QLabel;
class QKeyEvent;
class QBoxLayout;
class QResizeEvent;
class QTimer;

namespace kebank::reportengine {

class PageView;
class IncrementalReport;

class ReportPreviewWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ReportPreviewWindow(PreparedReport report, QWidget* parent = nullptr);
  // Shows the report as it is laid out; the report must outlive the window.
  // Lays out the first page before it returns (errors are thrown from here).
  explicit ReportPreviewWindow(IncrementalReport& report, QWidget* parent = nullptr);
  ~ReportPreviewWindow() override;

  const PageStore& pages() const { return *store_; }
  // True while the report is still being laid out.
  bool layingOut() const;
  // An error that stopped the layout (the window then closes itself); the
  // caller rethrows it once the window is closed.
  std::exception_ptr layoutError() const { return layoutError_; }
  // Lays out everything that is left, with a progress the user may stop;
  // false when stopped or failed.
  bool layOutAll();

  double zoom() const;  // 1.0 = 100 %
  void setZoom(double zoom);
  void zoomIn();
  void zoomOut();
  void fitPageWidth();
  // The zoom as the zoom box names it ("156 %"), whichever way it was set.
  QString zoomText() const;

  // Pages are counted from 1. The current page is the one the window shows
  // most of, or the one last gone to. pageCount() counts the pages laid out so far.
  int pageCount() const;
  int currentPage() const { return currentPage_; }
  void goToPage(int page);  // held to 1..pageCount()
  void firstPage() { goToPage(1); }
  void previousPage() { goToPage(currentPage_ - 1); }
  void nextPage() { goToPage(currentPage_ + 1); }
  void lastPage() { goToPage(pageCount()); }
  // "Лист 3 из 3 535"; "Лист 3 из …" while the count is not known.
  QString pageStatus() const;
  // "2 из 5" while a search has matches, "не найдено" after one without.
  QString findStatus() const;
  // A whole number with its thousands apart: 3535 -> "3 535" (narrow no-break space).
  static QString groupedNumber(long long n);

  // Marks every text run that contains text (without regard to letter case)
  // and shows the first; returns how many runs matched. Pages laid out later
  // are searched as they come (the count grows).
  int find(const QString& text);
  // Shows the next match (wrapping); false when there is none.
  bool findNext();
  int currentMatchPage() const;  // 0-based page of the shown match, -1 without one

  // Throw IoError (Windows-1251 message naming the file). Saving lays out
  // what is left first, and writes nothing when that is stopped.
  void savePdf(const QString& path);
  void saveReport(const QString& path);
  void loadReport(const QString& path);

  // What the help button does; the default shows a short description of the window.
  std::function<void()> onHelp;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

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
  void setupWindow();
  // The width both bars take side by side.
  int oneRowWidth() const;
  // Side by side when the window is that wide, else one under the other.
  void arrangeBars();
  void attach(PageStore& store);
  void detach();
  void stopLayout();
  void layOutSlice();
  void pageAdded(size_t page, const std::vector<TextRun>& texts);
  void pageCompleted(size_t page, const std::vector<TextRun>& texts);
  // Adds the matches of lastFind_ among texts, the page's texts from `first` on.
  void findIn(size_t page, std::span<const TextRun> texts, size_t first);
  // The same for texts laid out after the search, shown in its count.
  void findInNewTexts(size_t page, const std::vector<TextRun>& texts, size_t first);

  std::unique_ptr<PageStore> ownStore_;
  PageStore* store_ = nullptr;
  IncrementalReport* layout_ = nullptr;  // while the report is being laid out
  QTimer* layoutTimer_ = nullptr;
  std::exception_ptr layoutError_;
  PageView* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QBoxLayout* bars_ = nullptr;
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

}  // namespace kebank::reportengine
