// How bands flow over pages when they grow: every data row and the summary
// are printed once, in order, inside the printable area, never on top of
// another band, whatever the heights of the title, header, rows and summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TestSupport.h"
#include "platform/report/ReportEngine.h"

namespace kebank::reportengine {
namespace {

using namespace kebank::reportengine::testing;

// The heights of one report: each band has one growing cell, at its own x,
// whose text has the given number of lines (the first names the band or the
// row); a band of 0 lines is absent.
struct Flow {
  double marginTop = 38, marginBottom = 38;
  double titleH = 40, headerH = 20, rowH = 20, summaryH = 40;
  int titleLines = 1, headerLines = 1, rowLines = 1, summaryLines = 1;
  int rows = 3;
  int tallRow = 0, tallRowLines = 0;  // row number (1-based) that has other lines
  bool lastRowWithSummary = false, keepWithSummary = false;
  // The header's text shares its row with "Page N of M" (laid out when the
  // page total is known) and has a caption row under it.
  bool pageTotalInHeader = false;
};

constexpr double kTitleX = 50, kHeaderX = 150, kRowX = 250, kSummaryX = 350;

// A band whose first cell is as tall as the band, or cellH tall.
std::string band(const char* type, double h, double x, const char* text, const std::string& extra = "",
                 const std::string& moreCells = "", double cellH = 0) {
  return std::string(R"({"type":")") + type + R"(","height":)" + std::to_string(h) + R"(,"grow":true,)" + extra +
         R"("cells":[{"x":)" + std::to_string(x) + R"(,"y":0,"w":90,"h":)" + std::to_string(cellH > 0 ? cellH : h) +
         R"(,"text":")" +
         text + R"("})" + moreCells + "]}";
}

std::string flowTemplate(const Flow& f) {
  std::string bands;
  auto add = [&](const std::string& b) { bands += (bands.empty() ? "" : ",") + b; };
  if (f.titleLines > 0) add(band("reportTitle", f.titleH, kTitleX, "[TitleText]"));
  if (f.headerLines > 0 && f.pageTotalInHeader)
    add(band("pageHeader", f.headerH + 20, kHeaderX, "[HeadText]", "",
             R"(,{"x":450,"y":0,"w":150,"h":)" + std::to_string(f.headerH) +
                 R"(,"text":"Page [PAGE#] of [TOTALPAGES#]"},{"x":450,"y":)" + std::to_string(f.headerH) +
                 R"(,"w":90,"h":20,"text":"No"})",
             f.headerH));
  else if (f.headerLines > 0)
    add(band("pageHeader", f.headerH, kHeaderX, "[HeadText]"));
  std::string rowExtra;
  if (f.lastRowWithSummary) rowExtra += R"("lastRowWithSummary":true,)";
  if (f.keepWithSummary) rowExtra += R"("keepWithSummary":"[RowCount] - [LINE#] <= 0",)";
  add(band("masterData", f.rowH, kRowX, R"([D.T.\"TXT\"])", rowExtra));
  if (f.summaryLines > 0) add(band("reportSummary", f.summaryH, kSummaryX, "[SumText]"));
  return R"({"format":"kebank-report-template","version":1,"name":"flow","page":{"size":"A4",
    "orientation":"portrait","margins":{"left":38,"top":)" +
         std::to_string(f.marginTop) + R"(,"right":38,"bottom":)" + std::to_string(f.marginBottom) +
         R"(}},"bands":[)" + bands + "]}";
}

std::string lines(const std::string& first, int n, const char* filler) {
  std::string s = first;
  for (int i = 1; i < n; ++i) s += std::string("\n") + filler;
  return s;
}

PreparedReport prepareFlow(const Flow& f) {
  RowsDataSet data;
  for (int i = 1; i <= f.rows; ++i)
    data.rows.push_back(
        {{"TXT", Value::text(lines("R" + std::to_string(i), i == f.tallRow ? f.tallRowLines : f.rowLines, "row"))}});
  ReportVariables vars;
  vars.setText("TitleText", lines("TITLE", f.titleLines, "title"));
  vars.setText("HeadText", lines("HEAD", f.headerLines, "head"));
  vars.setText("SumText", lines("TOTAL", f.summaryLines, "total"));
  vars.setInteger("RowCount", f.rows);
  PrepareCallbacks cb;
  cb.fields = data.provider();
  return prepare(ReportTemplate::fromJson(flowTemplate(f)), data, vars, cb);
}

std::string describe(const Flow& f) {
  return "margins " + std::to_string(f.marginTop) + "/" + std::to_string(f.marginBottom) + " title " +
         std::to_string(f.titleH) + "x" + std::to_string(f.titleLines) + " header " + std::to_string(f.headerH) + "x" +
         std::to_string(f.headerLines) + " row " + std::to_string(f.rowH) + "x" + std::to_string(f.rowLines) +
         " tall row " + std::to_string(f.tallRow) + "x" + std::to_string(f.tallRowLines) + " summary " +
         std::to_string(f.summaryH) + "x" + std::to_string(f.summaryLines) + " rows " + std::to_string(f.rows) +
         (f.lastRowWithSummary ? " lastRowWithSummary" : "") + (f.keepWithSummary ? " keepWithSummary" : "");
}

// Walks the prepared pages and tells what breaks the rules every report
// keeps (empty when none is broken).
std::string faultsOf(const PreparedReport& r, const Flow& f) {
  std::vector<std::string> faults;
  auto fault = [&](const std::string& what) {
    if (std::find(faults.begin(), faults.end(), what) == faults.end()) faults.push_back(what);
  };
  if (r.pages.empty()) return "no page";
  struct Place {
    int page = -1;
    double y = 0;
  };
  std::vector<std::vector<Place>> rows(static_cast<size_t>(f.rows) + 1);
  std::vector<Place> totals;
  for (size_t p = 0; p < r.pages.size(); ++p) {
    const PreparedPage& page = r.pages[p];
    const std::string at = "page " + std::to_string(p + 1) + ": ";
    const double top = f.marginTop, bottom = page.height - f.marginBottom;
    // Cell boxes, each once (a cell of several lines has a run per line).
    std::set<std::pair<double, double>> boxes;
    bool content = false;
    for (const TextRun& t : page.texts) {
      const std::string s = utf8(t.text);
      if (t.clipY < top - 0.01 || t.clipY + t.clipH > bottom + 0.01) fault(at + "a cell leaves the page area");
      boxes.insert({t.clipY, t.clipY + t.clipH});
      if (s.size() > 1 && s[0] == 'R' && std::all_of(s.begin() + 1, s.end(), ::isdigit)) {
        const int n = std::stoi(s.substr(1));
        if (n < 1 || n > f.rows) return at + "a row that is not in the data: " + s;
        rows[static_cast<size_t>(n)].push_back({static_cast<int>(p), t.clipY});
        content = true;
      }
      if (s == "TOTAL") totals.push_back({static_cast<int>(p), t.clipY}), content = true;
      if (s == "TITLE") content = true;
    }
    if (!content) fault(at + "no row, no title and no summary");
    // No two bands share a stretch of the page.
    double end = -1;
    for (const auto& [from, to] : boxes) {
      if (from < end - 0.01) fault(at + "bands overlap");
      end = std::max(end, to);
    }
    if (f.headerLines > 0 && pageText(page).find("HEAD\n") == std::string::npos) fault(at + "no page header");
  }
  Place last;
  for (int n = 1; n <= f.rows; ++n) {
    const auto& at = rows[static_cast<size_t>(n)];
    if (at.size() != 1) {
      fault("row " + std::to_string(n) + " printed " + std::to_string(at.size()) + " times");
      continue;
    }
    if (!(at[0].page > last.page || (at[0].page == last.page && at[0].y > last.y)))
      fault("row " + std::to_string(n) + " out of order");
    last = at[0];
  }
  if (f.summaryLines > 0) {
    if (totals.size() != 1) {
      fault("the summary printed " + std::to_string(totals.size()) + " times");
    } else {
      if (totals[0].page != static_cast<int>(r.pages.size()) - 1) fault("the summary is not on the last page");
      if (!(totals[0].page > last.page || (totals[0].page == last.page && totals[0].y > last.y)))
        fault("the summary is above the last row");
    }
  }
  std::string all;
  for (const auto& s : faults) all += s + "; ";
  return all;
}

// The cases that lost or misplaced bands: a title that grows pushes the last
// row and the summary onto a page of their own; rows taller than the room
// under a grown title or header; a row or summary taller than a page.
TEST(BandFlow, GrowingBandsNeverLoseNorOverlapRows) {
  std::vector<Flow> cases;
  Flow f;
  // A grown title leaves room for one row: the second and the summary go on.
  f = {};
  f.titleLines = 20, f.rows = 2, f.summaryLines = 6, f.marginTop = 400;
  cases.push_back(f);
  f.lastRowWithSummary = true;
  cases.push_back(f);
  // The title fills its half page; the first row does not fit under it.
  f = {};
  f.titleLines = 200, f.rowLines = 30, f.rows = 2;
  cases.push_back(f);
  // A row taller than a page, with and without the title.
  f = {};
  f.tallRow = 2, f.tallRowLines = 300, f.rows = 3;
  cases.push_back(f);
  f.titleLines = 0;
  cases.push_back(f);
  f.headerLines = 25;  // a header that grows leaves less room than its template says
  cases.push_back(f);
  // A header text too long for its third of the page, beside the page
  // number: the header is cut, and the rows under it stay on the page.
  f = {};
  f.headerLines = 400, f.pageTotalInHeader = true, f.rows = 2, f.titleLines = 15, f.summaryLines = 8;
  cases.push_back(f);
  f.rows = 40;
  cases.push_back(f);
  // A summary taller than a page, after rows that keep with it.
  f = {};
  f.summaryLines = 300, f.rows = 4, f.lastRowWithSummary = true;
  cases.push_back(f);
  f.headerLines = 25;
  cases.push_back(f);
  // Rows that each grow, the last kept with a summary that fills most of a page.
  f = {};
  f.rowLines = 7, f.rows = 25, f.summaryLines = 55, f.lastRowWithSummary = true, f.keepWithSummary = true;
  cases.push_back(f);
  for (const Flow& c : cases) EXPECT_EQ(faultsOf(prepareFlow(c), c), "") << describe(c);
}

// The same checks over a table of heights: page room, title, header, rows
// (one of them much taller) and summary, with and without the rules that
// keep the last row with the summary.
TEST(BandFlow, EveryRowAndTheTotalsAppearOnceInAnyMixOfHeights) {
  for (double margin : {38.0, 300.0, 450.0})
    for (int title : {0, 1, 12, 120})
      for (int header : {0, 1, 9})
        for (int row : {1, 4})
          for (int tall : {0, 40, 200})
            for (int summary : {0, 3, 30, 200})
              for (bool pageTotal : {false, true})
              for (int rows : {1, 2, 7})
                for (int rule = 0; rule < 3; ++rule) {
                  Flow f;
                  f.marginTop = f.marginBottom = margin;
                  f.titleLines = title, f.headerLines = header, f.rowLines = row, f.summaryLines = summary;
                  f.rows = rows;
                  f.pageTotalInHeader = pageTotal;
                  f.tallRow = tall ? rows : 0, f.tallRowLines = tall;
                  f.lastRowWithSummary = rule >= 1;
                  f.keepWithSummary = rule == 2;
                  EXPECT_EQ(faultsOf(prepareFlow(f), f), "") << describe(f);
                }
}

}  // namespace
}  // namespace kebank::reportengine
