// A report template as data: page, bands and cells, read from JSON.
//
// Units: every position and size is in report units, the report designer's
// pixels at 96 per inch (1 unit = 0.75 pt = 0.2646 mm). A4 is 793.7 x 1122.5
// units. Cell x is measured from the left edge of the paper; bands flow down
// from the top margin and break before the bottom margin.
//
// JSON layout (texts UTF-8):
//   { "format": "kebank-report-template", "version": 1, "name": "...",
//     "page": { "size": "A4", "orientation": "portrait" | "landscape",
//               "margins": { "left": u, "top": u, "right": u, "bottom": u } },
//     "bands": [ { "type": "reportTitle" | "pageHeader" | "masterData" | "reportSummary",
//                  "height": u, "grow": bool,
//                  "beforeRow": [ "expr", ... ],          master data: called before each row
//                  "keepWithSummary": "expr",             master data: see below
//                  "defaults": { cell keys },             merged under every cell
//                  "cells": [ { "x", "y", "w", "h", "text",
//                               "font": "Arial", "size": pt, "bold": bool,
//                               "align": "left" | "center" | "right",
//                               "valign": "top" | "middle" | "bottom",
//                               "frame": "all" | "none" | [ "left", "top", "right", "bottom" ],
//                               "wrap": bool, "rotate": 0 | 90,
//                               "format": "money" | "dateShort" | "dateLong", "zeroBlank": bool,
//                               "fit": "grow" | "shrink",
//                               "alternatives": [ { "when": "expr", "text": "..." } ] } ] } ] }
//   master data band only:  "skipWhen": "expr"  (a record for which it holds
//                           prints no row, takes no line number and adds to
//                           no SUM), "lastRowWithSummary": bool.
//
// "designerVariables" (groups of variable names offered in a designer) and
// other unknown keys are kept in the file for people and ignored here.
//
// keepWithSummary: before a data row, when the free space is less than the
// row's height plus the summary band's height and the expression is true, the
// row starts a new page, so that it does not stand alone under the summary.
// lastRowWithSummary: when the report summary does not fit under the last
// row, that row moves to the next page with it (the row's number, its data
// and the summary are never parted), whatever the selection skipped.
// alternatives: the first whose condition holds replaces the cell's text.
//
// Fitting: no text is ever cut. Every cell wraps at blanks; alignment
// applies to each line. A cell that needs more room than it has either grows
// ("fit": "grow", the default in a band with "grow": true) - its band grows,
// the cells of the same row stretch with it and the cells below move down -
// or shrinks its font ("fit": "shrink", always in a band that does not grow)
// in steps of half a point down to kMinFontPt; text that does not fit even
// then is laid out at kMinFontPt and grows the band after all. A word is
// never broken while a smaller font holds it on a line: a cell of either
// kind whose word is wider than the cell first shrinks, down to kMinFontPt,
// and only a word wider even then is broken, with a hyphen. A number (digits
// and punctuation, no letter: "(495)", "921-23-45") is never hyphenated: the
// cell shrinks further, down to kMinNumberPt, to hold it whole. Layout time
// is linear in the length of the text. The one exception: a band never grows taller
// than a page holds (a row or the summary: the page under its header; the
// title: half the page; the page header: a third); a text that would need
// more ends at the last line that fits, with "…" as the mark of the cut.
// So every band lies inside the page's printable area: a first row or a
// summary that does not fit under the title starts the next page, and a row
// or summary still too tall for the room under that page's header is cut
// there the same way; the summary that cannot stand beside the moved last
// row takes the next page alone (the two are parted only then).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Expression.h"

namespace kebank::reportengine {

constexpr double kUnitsPerInch = 96.0;
constexpr double kPointsPerUnit = 72.0 / kUnitsPerInch;

constexpr double kMinFontPt = 6;  // the smallest size a shrinking cell is printed in
constexpr double kMinNumberPt = 4;  // ... or, to keep a number whole, the cell holding it

enum class HAlign { Left, Center, Right };
enum class FitRule { Default, Grow, Shrink };
enum class VAlign { Top, Middle, Bottom };
enum FrameSide : unsigned { frameLeft = 1, frameTop = 2, frameRight = 4, frameBottom = 8, frameAll = 15 };

struct FontSpec {
  std::string family = "Arial";  // UTF-8
  double sizePt = 10;
  bool bold = false;
  bool operator==(const FontSpec&) const = default;
};

struct CellAlternative {
  Expression when;
  std::vector<CellTextPart> text;
};

struct CellTemplate {
  double x = 0, y = 0, w = 0, h = 0;
  std::string source;  // the text as written, Windows-1251
  std::vector<CellTextPart> text;
  std::vector<CellAlternative> alternatives;
  FontSpec font;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;
  unsigned frame = 0;
  bool wrap = true;
  int rotation = 0;  // 0 or 90 (text reads upward)
  FormatKind format = FormatKind::None;
  bool zeroBlank = false;
  FitRule fit = FitRule::Default;
  bool usesTotalPages = false;  // laid out when the report's last page is known
};

enum class BandKind { ReportTitle, PageHeader, MasterData, ReportSummary };

struct BandTemplate {
  BandKind kind = BandKind::MasterData;
  double height = 0;
  bool grow = false;
  std::vector<CellTemplate> cells;
  std::vector<Expression> beforeRow;
  Expression keepWithSummary;
  Expression skipWhen;
  bool lastRowWithSummary = false;
};

struct PageSetup {
  double width = 793.7, height = 1122.5;  // units
  bool landscape = false;
  double marginLeft = 38, marginTop = 38, marginRight = 38, marginBottom = 38;
};

class ReportTemplate {
 public:
  // Reads the JSON form; throws ReportError naming what is wrong.
  static ReportTemplate fromJson(std::string_view json);

  std::string name;
  PageSetup page;
  SymbolTable symbols;
  // At most one band of each kind; null when the template has none.
  const BandTemplate* band(BandKind k) const;
  std::vector<BandTemplate> bands;
};

}  // namespace kebank::reportengine
