// One painting routine for every device (preview widget, printer, PDF), and
// the PDF writers: a whole prepared report, or a page sink that writes pages
// as the layout produces them (batch runs), so memory stays flat.
#pragma once

#include <QFont>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/report/PreparedReport.h"

class QPainter;
class QPrinter;

namespace kebank::reportengine {

// The font of a spec for a device: pointSize is in the device's points.
QFont makeFont(const FontSpec& spec, double pointSize);

// Paints a page with its top-left corner at the painter's origin; scale is
// device pixels per report unit (device dpi / 96 * zoom). Fonts are sized
// from the scale, not from the painter's transform, so glyphs are rendered at
// the device's resolution.
void paintPage(QPainter& p, const PreparedPage& page, const FontTable& fonts, double scale);

// Writes pages to a PDF file (fonts embedded). The file appears under its
// name only when finish() succeeds; a sink destroyed unfinished leaves no file.
class PdfPageSink : public PageSink {
 public:
  explicit PdfPageSink(const std::filesystem::path& path, const QString& title = {});
  ~PdfPageSink() override;
  void addPage(PreparedPage&& page, const FontTable& fonts) override;
  bool expectLateTexts() override;
  void addLateTexts(size_t page, std::vector<TextRun>&& texts) override;
  void fontsChanged(const FontTable& fonts) override;
  void writePage(const PreparedPage& page, const FontTable& fonts);
  // Closes the PDF and puts it in place; throws IoError naming the file.
  void finish();
  int pageCount() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A whole prepared report as PDF (atomic, as above).
void writePdf(const PreparedReport& report, const std::filesystem::path& path, const QString& title = {});

// The pages of a finished page store as PDF (atomic, as above).
void writePdf(const PageStore& pages, const std::filesystem::path& path, const QString& title = {});

// Prints every page (or the printer's chosen page range) on an already set up printer.
void printReport(const PageStore& pages, QPrinter& printer);
void printReport(const PreparedReport& report, QPrinter& printer);

}  // namespace kebank::reportengine
