// The problem window: what the check before sending found, shown before the
// report is prepared, and the accountant's decision about it. A sortable
// table of the findings (employee, problem, value), the counts per code
// (choosing one shows only its findings), "Сохранить" and "Печать", and the
// three choices. Closing the window any other way means "Вернуться к
// условиям": nothing is written.
//
// The table is a model over the report's findings (no item per cell), so a
// list of 100,000 findings opens, sorts and scrolls at once.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "check/Finding.h"

class QLabel;
class QListWidget;
class QPrinter;
class QPushButton;
class QTableView;

namespace kebank::dialog {

// The findings of a report as table rows: only those of one code when a
// filter is set, in the order of the last sort (the report's own order
// before any). Texts are converted from Windows-1251 only when shown.
class ProblemTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { ColRecNo, ColTabN, ColName, ColProblem, ColValue, ColumnCount };

  explicit ProblemTableModel(const check::CheckReport& report, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Record numbers and personnel numbers sort as numbers; names, problems
  // (by code, then text) and values in Russian alphabetical order, letter
  // case ignored. Equal rows keep the report's order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Shows only the findings of code, or all of them (nullopt).
  void setCodeFilter(std::optional<check::FindingCode> code);
  std::optional<check::FindingCode> codeFilter() const { return filter_; }

  // The finding shown on a row.
  const check::Finding& findingAt(int row) const;

 private:
  void rebuildRows();

  const check::CheckReport& report_;
  std::vector<int> rows_;  // indexes into report_.findings
  std::optional<check::FindingCode> filter_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

class ProblemListDialog : public QDialog {
  Q_OBJECT
 public:
  // heading says what was checked (Windows-1251). The report must outlive the window.
  ProblemListDialog(const check::CheckReport& report, std::string_view heading, QWidget* parent = nullptr);

  // The choice the window was closed with; BackToConditions until a choice is made.
  check::ProblemChoice choice() const { return choice_; }

  // Asks where to save the list; an empty answer means the user declined.
  // Replaceable for tests (the default is the system's file dialog).
  using FileChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
  void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  // Tells the user that saving failed (the default is a message box).
  using ErrorReporter = std::function<void(const QString& text)>;
  void setErrorReporter(ErrorReporter reporter) { reportError_ = std::move(reporter); }

  // "Сохранить": the list as ReportText's bytes, in a file the user chooses
  // (".txt" is added to a name without it, so that no table or settings file
  // is ever replaced). True when saved.
  bool save();
  // "Печать": the print dialog, then print().
  void printWithDialog();
  // The list as it is shown now (filter and order) printed on printer: the
  // heading on the first page, the column headings on every page, each
  // row's texts wrapped within their columns, "Лист n из m" at the foot.
  // Painted directly, so that a list of 100,000 findings prints in seconds.
  void print(QPrinter& printer);
  // The pages print() makes: the first row of each page, then the row count.
  std::vector<int> printPages(QPrinter& printer) const;

  ProblemTableModel* model() const { return model_; }
  QTableView* table() const { return table_; }
  QListWidget* codeList() const { return codes_; }
  // The whole text of the finding on the current row.
  QLabel* detailLabel() const { return detail_; }
  QPushButton* continueButton() const { return continue_; }
  QPushButton* excludeButton() const { return exclude_; }
  QPushButton* backButton() const { return back_; }

 private:
  void build(std::string_view heading);
  void fitColumns();
  void fitToScreen();
  void choose(check::ProblemChoice choice);
  void showDetail(int row);
  QString printSummary() const;

  const check::CheckReport& report_;
  std::string heading_;  // Windows-1251
  ProblemTableModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QListWidget* codes_ = nullptr;
  QLabel* detail_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* continue_ = nullptr;
  QPushButton* exclude_ = nullptr;
  QPushButton* back_ = nullptr;
  check::ProblemChoice choice_ = check::ProblemChoice::BackToConditions;
  FileChooser chooseFile_;
  ErrorReporter reportError_;
};

// Shows the problem window modally and returns the user's choice: Continue,
// ExcludeProblems or BackToConditions (also when the window is closed).
check::ProblemChoice ShowProblemList(const check::CheckReport& report, std::string_view heading,
                                    QWidget* parent = nullptr);

}  // namespace kebank::dialog
