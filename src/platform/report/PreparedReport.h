// A prepared report: pages of positioned items (text runs, lines), in report
// units (1/96 inch), ready to paint on any device. Text runs are single lines
// already wrapped and placed by the layout, so that the screen, the printer
// and PDF show the same lines at the same places.
#pragma once

#include <QDataStream>
#include <QString>
#include <QTemporaryFile>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/ReportTemplate.h"

namespace kebank::reportengine {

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

// Receives pages as the layout finishes them, in order.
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
  // A sink that shows pages before the end (the preview) answers true: with
  // late texts, each page then comes through addEarlyPage, with the texts of
  // its page-total cells laid out provisionally (the total shown as "…");
  // other sinks get addPage and no provisional texts are laid out. Either
  // way the page's final texts are its early texts followed by its late
  // ones: the same items, in the same order, as a page held back until the
  // total is known.
  virtual bool showsEarlyPages() const { return false; }
  virtual void addEarlyPage(PreparedPage&& page, std::vector<TextRun>&& /*provisional*/, const FontTable& fonts) {
    addPage(std::move(page), fonts);
  }
  // The font table when laying out the late texts has added to it (a cell
  // shrunk to fit), before the late texts that use it.
  virtual void fontsChanged(const FontTable& /*fonts*/) {}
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

// Pages kept on disk, in a temporary file, with an index of where each one
// starts: memory stays flat however many pages a report has, and only a few
// pages are held decoded (the ones on screen). Takes pages early, with
// provisional texts for the page total (see PageSink), so a preview can show
// and search pages while the layout goes on.
// Lives on one thread.
class PageStore : public PageSink {
 public:
  // Throw IoError naming the temporary file when it cannot be made or written.
  PageStore();
  explicit PageStore(const PreparedReport& report);  // every page, finished
  ~PageStore() override;
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  void addPage(PreparedPage&& page, const FontTable& fonts) override;
  bool expectLateTexts() override { return true; }
  bool showsEarlyPages() const override { return true; }
  void addEarlyPage(PreparedPage&& page, std::vector<TextRun>&& provisional, const FontTable& fonts) override;
  void addLateTexts(size_t page, std::vector<TextRun>&& texts) override;
  void fontsChanged(const FontTable& fonts) override { fonts_ = fonts; }
  // No page follows: the page count is the report's.
  void finish();

  bool finished() const { return finished_; }
  size_t pageCount() const { return index_.size(); }  // laid out so far
  // False while the page shows cells that wait for the page total.
  bool pageFinal(size_t i) const { return index_[i].final; }
  double pageWidth(size_t i) const { return index_[i].width; }
  double pageHeight(size_t i) const { return index_[i].height; }
  // Texts of the page as first laid out; final texts of the total's cells follow them.
  size_t earlyTextCount(size_t i) const { return index_[i].earlyTexts; }
  const FontTable& fonts() const { return fonts_; }
  // The page read back (held while in use; a few recent ones are kept
  // decoded). Throws IoError when the temporary file cannot be read.
  std::shared_ptr<const PreparedPage> page(size_t i) const;

  // The page's texts that are final (not the provisional ones), read without
  // the rest of the page and not kept: what a search looks through.
  std::vector<TextRun> finalTexts(size_t i) const;

  // Every page in memory (small reports).
  PreparedReport toReport() const;
  // The prepared-report file, as PreparedReport::save; the store must be finished.
  void save(const std::filesystem::path& path) const;

  // Told of each page laid out, with its final texts so far (the
  // provisional ones not among them), and of each page whose remaining final
  // texts arrive (they stand from earlyTextCount(page) on).
  std::function<void(size_t page, const std::vector<TextRun>& texts)> onPageAdded;
  std::function<void(size_t page, const std::vector<TextRun>& texts)> onPageCompleted;

 private:
  struct Entry {
    qint64 offset = 0, lateOffset = -1;  // the page; its texts of the total's cells (-1: none)
    float width = 0, height = 0;
    uint32_t earlyTexts = 0;
    bool final = false;
  };
  void append(const PreparedPage& page, const std::vector<TextRun>* late, Entry& e);
  [[noreturn]] void fail(const char* what) const;

  std::unique_ptr<QTemporaryFile> file_;
  std::vector<Entry> index_;
  FontTable fonts_;
  bool finished_ = false;
  static constexpr size_t kDecoded = 8;
  mutable std::vector<std::pair<size_t, std::shared_ptr<const PreparedPage>>> decoded_;  // most recent last
};

// One page in the prepared-report stream, as the file holds it; the layout
// also spools finished pages this way while it waits for the page total.
// The stream is set up with setupPageStream. readPage is false for a damaged page.
void setupPageStream(QDataStream& s);
void writePage(QDataStream& s, const PreparedPage& page);
bool readPage(QDataStream& s, PreparedPage& page, size_t fontCount);
// A list of text runs in the same encoding as a page's.
void writeRuns(QDataStream& s, const std::vector<TextRun>& runs);
bool readRuns(QDataStream& s, std::vector<TextRun>& runs, size_t fontCount);

}  // namespace kebank::reportengine
