// A prepared report: pages of positioned items (text runs, lines), in report
// units (1/96 inch), ready to paint on any device. Text runs are single lines
// already wrapped and placed by the layout, so that the screen, the printer
// and PDF show the same lines at the same places.
#pragma once

#include <QDataStream>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/ReportTemplate.h"

namespace kebank::report {

struct TextRun {
  float x = 0, y = 0;       // start of the baseline
  float clipX = 0, clipY = 0, clipW = 0, clipH = 0;  // the cell: nothing is drawn outside it
  uint16_t font = 0;        // index into the report's font table
  int16_t rotation = 0;     // 0, or 90 for text that reads upward
  bool clipped = false;     // the text reaches past its cell and must be clipped to it
  QString text;
};

struct LineItem {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float width = 1;  // units
};

struct PreparedPage {
  double width = 0, height = 0;  // units
  bool landscape = false;
  std::vector<TextRun> texts;
  std::vector<LineItem> lines;
};

using FontTable = std::vector<FontSpec>;

// Receives pages as the layout finishes them.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void addPage(PreparedPage&& page, const FontTable& fonts) = 0;
  // Asked before the first page when some texts need the page total. A sink
  // that answers true takes each page at once and those texts afterwards
  // (addLateTexts for every page in order, after the last page); otherwise
  // the layout holds the pages back until the total is known.
  virtual bool expectLateTexts() { return false; }
  virtual void addLateTexts(size_t /*page*/, std::vector<TextRun>&& /*texts*/) {}
};

class PreparedReport : public PageSink {
 public:
  FontTable fonts;
  std::vector<PreparedPage> pages;

  void addPage(PreparedPage&& page, const FontTable& f) override {
    fonts = f;
    pages.push_back(std::move(page));
  }

  // The prepared-report file (the viewer hand-over file ved.frp). Both throw
  // IoError naming the file; load also when the file is not ours or is damaged.
  // save writes a temporary file beside the target and renames it.
  void save(const std::filesystem::path& path) const;
  static PreparedReport load(const std::filesystem::path& path);
};

// One page in the prepared-report stream, as the file holds it; the layout
// also spools finished pages this way while it waits for the page total.
// The stream is set up with setupPageStream. readPage is false for a damaged page.
void setupPageStream(QDataStream& s);
void writePage(QDataStream& s, const PreparedPage& page);
bool readPage(QDataStream& s, PreparedPage& page, size_t fontCount);

}  // namespace kebank::report
