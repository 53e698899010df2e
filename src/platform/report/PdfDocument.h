// A PDF writer for prepared pages. Text is placed glyph by glyph where the
// screen places it (the same font metrics at 1200 dpi), in embedded TrueType
// fonts cut down to the glyphs used, with a Unicode map so that the text can
// be searched and copied. Pages are written as they come: a second thread
// draws, compresses and writes each page while the next one is laid out, so
// memory stays flat whatever the page count.
#pragma once

#include <QString>
#include <memory>

#include "platform/report/PreparedReport.h"

class QIODevice;

namespace kebank::reportengine {

class PdfDocument {
 public:
  // out must stay open until finish() or destruction.
  PdfDocument(QIODevice& out, const QString& title);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  void addPage(PreparedPage&& page, const FontTable& fonts);
  void addPage(const PreparedPage& page, const FontTable& fonts);
  // Before the first page: every page will get texts added after the last
  // page (the page total), drawn over the page from a form of its own.
  void expectLateTexts();
  void addLateTexts(size_t page, std::vector<TextRun>&& texts);
  // The font table for the late texts that follow, when it has grown since
  // the last page.
  void setFonts(const FontTable& fonts);
  // Writes the fonts and the closing tables; false when anything could not
  // be written.
  bool finish();
  int pageCount() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace kebank::reportengine
