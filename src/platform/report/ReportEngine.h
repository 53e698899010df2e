// Preparing a report: the engine walks a data set, lays out the template's
// bands into pages and hands every finished page to a sink (a prepared report
// kept in memory, or a PDF written as it goes).
//
// Order of work: report title and page header on the first page; then
// first() and onRecord(); for each record while !eof(): the master data
// band's skipWhen (a record it holds for prints nothing), LINE# += 1, the
// band's beforeRow expressions (values ignored), the row (a new page with its
// page header when it does not fit, or when keepWithSummary asks for one),
// the SUM totals, then next() and onRecord(). onRecord is
// therefore also called once after the step past the last record (and once
// for an empty data set), as the per-employee callback has always been.
// Finally the report summary, on a new page when it does not fit.
//
// Cells that show TOTALPAGES# are laid out when the last page is known: the
// finished pages wait in a temporary file till then, so memory stays flat; a
// sink that expects late texts (see PageSink) gets them at once instead.
//
// Needs a QGuiApplication (fonts). Layout time is linear in the rows and in
// the length of the texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportTemplate.h"
#include "platform/report/ReportVariables.h"

namespace kebank::reportengine {

// The rows of the master data band.
class DataSet {
 public:
  virtual ~DataSet() = default;
  virtual void first() = 0;
  virtual void next() = 0;
  virtual bool eof() const = 0;
};

// Thrown (by onRow, or by whoever drives a layout) when the user stops
// preparing the report.
struct LayoutStopped {};

struct PrepareCallbacks {
  std::function<void()> onRecord;            // after first() and after every next()
  FieldProvider fields;                       // [Module.Table."FIELD"]
  UserFunctionHandler userFunction;           // functions other than SUM and IF
  std::function<void(int64_t records)> onRow;  // progress: records done so far (printed or skipped)
};

// Lays out the report into sink; returns the number of pages.
int prepare(const ReportTemplate& tpl, DataSet& data, ReportVariables& vars, const PrepareCallbacks& cb,
            PageSink& sink);
// The whole report in memory (preview, hand-over file).
PreparedReport prepare(const ReportTemplate& tpl, DataSet& data, ReportVariables& vars, const PrepareCallbacks& cb);
// Straight to PDF, page by page (batch runs); returns the number of pages.
// The file appears only when complete; throws IoError naming it.
int preparePdf(const ReportTemplate& tpl, DataSet& data, ReportVariables& vars, const PrepareCallbacks& cb,
               const std::filesystem::path& pdfPath);

// A report laid out a piece at a time into a page store, for a preview that
// shows the first pages while the rest is laid out. Driven from the thread
// that owns the data set and the callbacks (they reach the tables and the
// payroll library, which serve one thread); the driver gives each call a
// time budget so that the window stays responsive between the calls.
// Destroyed before its end, the layout simply stops: nothing is written but
// the store's temporary file, which goes with it.
class IncrementalReport {
 public:
  // The objects given must outlive this one. Throws IoError when the page
  // store cannot be made.
  IncrementalReport(const ReportTemplate& tpl, DataSet& data, ReportVariables& vars, const PrepareCallbacks& cb);
  ~IncrementalReport();
  IncrementalReport(const IncrementalReport&) = delete;
  IncrementalReport& operator=(const IncrementalReport&) = delete;

  // Lays out records until budgetMs has passed (at least one record) or
  // the report is finished; true while there is more to lay out. Errors of
  // the layout and of the callbacks are thrown from here; the report then
  // stays unfinished.
  bool layOut(double budgetMs);
  // Lays out everything that is left (printing, saving, the hand-over file).
  void layOutAll();
  bool finished() const;
  int64_t records() const;  // records of the data set laid out so far
  PageStore& store();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Windows-1251 text as a QString (the report's text at the screen edge).
QString fromCp1251(std::string_view s);

}  // namespace kebank::reportengine
