// The report engine's own preview: a modal window over a prepared report with
// zoom, load, save (PDF or prepared report), print, find, help and close.
// Pages are painted by the same routine as PDF and print (ReportRender.h).
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "platform/report/PreparedReport.h"

class QScrollArea;
class QLineEdit;
class QComboBox;
class QLabel;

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

 private:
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
  QLabel* status_ = nullptr;
  QString lastFind_;
  int matchIndex_ = -1;
};

}  // namespace kebank::report
