// The prepared-report file, our hand-over format for a laid-out report
// (ved.frp). Version 1, written with QDataStream (big-endian, Qt 6.0
// encoding, every real number as a 32-bit float):
//
//   8 bytes  magic "KEBNKFRP"
//   quint32  version = 1
//   quint32  font count, then per font: QString family, float size (pt), bool bold
//   quint32  page count, then per page:
//              float width, float height (units of 1/96 inch), bool landscape
//              quint32 text run count, then per run:
//                float x, y, clipX, clipY, clipW, clipH; quint16 font; qint16 rotation;
//                bool clipped; QString text
//              quint32 line count, then per line: float x1, y1, x2, y2, width
//
// A reader rejects another magic, another version, a font index out of range
// and a truncated file.
#include "platform/report/PreparedReport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>
#include <cstring>

#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

namespace kebank::reportengine {
namespace {

// Written as eight raw bytes with no terminator or length prefix, and compared byte for byte on
// load.
constexpr char kMagic[8] = {'K', 'E', 'B', 'N', 'K', 'F', 'R', 'P'};
constexpr quint32 kVersion = 1;
// Caps every count read from a file (runs, lines, pages), so a damaged count fails at once instead
// of driving a loop of about four billion reads.
constexpr quint32 kMaxCount = 50'000'000;

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Writers and readers must share these settings. Single precision makes every float and double go
// out as 32 bits, so a page's double width comes back rounded to float.
void setup(QDataStream& s) {
  s.setVersion(QDataStream::Qt_6_0);
  s.setByteOrder(QDataStream::BigEndian);
  s.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

}  // namespace

void setupPageStream(QDataStream& s) { setup(s); }

// The field order here must match readRuns exactly. The font index and rotation are narrowed to 16
// bits, the sizes readRuns reads back.
void writeRuns(QDataStream& s, const std::vector<TextRun>& runs) {
  s << static_cast<quint32>(runs.size());
  for (const auto& t : runs)
    s << t.x << t.y << t.clipX << t.clipY << t.clipW << t.clipH << static_cast<quint16>(t.font)
      << static_cast<qint16>(t.rotation) << t.clipped << t.text;
}

// Appends to runs without clearing them, which lets page() add a page's late runs after its early
// ones. A font index at or past fontCount, or a rotation other than 0 or 90, makes the list
// damaged. For example, with three fonts, index 3 is rejected.
bool readRuns(QDataStream& s, std::vector<TextRun>& runs, size_t fontCount) {
  quint32 n = 0;
  s >> n;
  if (s.status() != QDataStream::Ok || n > kMaxCount) return false;
  // The reservation is capped at 100000, so a count that passes kMaxCount but is false allocates
  // only what the data actually delivers.
  runs.reserve(runs.size() + std::min<quint32>(n, 100000));
  for (quint32 i = 0; i < n; ++i) {
    TextRun t;
    quint16 font = 0;
    qint16 rot = 0;
    s >> t.x >> t.y >> t.clipX >> t.clipY >> t.clipW >> t.clipH >> font >> rot >> t.clipped >> t.text;
    // One status check per run is enough: a truncated read leaves the stream not Ok for every
    // field after it.
    if (s.status() != QDataStream::Ok || font >= fontCount || (rot != 0 && rot != 90)) return false;
    t.font = font;
    t.rotation = rot;
    runs.push_back(std::move(t));
  }
  return true;
}

void writePage(QDataStream& s, const PreparedPage& pg) {
  s << static_cast<float>(pg.width) << static_cast<float>(pg.height) << pg.landscape;
  writeRuns(s, pg.texts);
  s << static_cast<quint32>(pg.lines.size());
  for (const auto& l : pg.lines) s << l.x1 << l.y1 << l.x2 << l.y2 << l.width;
}

bool readPage(QDataStream& s, PreparedPage& pg, size_t fontCount) {
  float w = 0, h = 0;
  s >> w >> h >> pg.landscape;
  // Written as !(w > 0) so that NaN is rejected along with zero and negative sizes.
  if (s.status() != QDataStream::Ok || !(w > 0) || !(h > 0)) return false;
  pg.width = w;
  pg.height = h;
  if (!readRuns(s, pg.texts, fontCount)) return false;
  quint32 n = 0;
  s >> n;
  if (s.status() != QDataStream::Ok || n > kMaxCount) return false;
  pg.lines.reserve(std::min<quint32>(n, 100000));
  for (quint32 i = 0; i < n; ++i) {
    LineItem l;
    s >> l.x1 >> l.y1 >> l.x2 >> l.y2 >> l.width;
    if (s.status() != QDataStream::Ok) return false;
    pg.lines.push_back(l);
  }
  return true;
}

namespace {

// The file's header and fonts, then pages 0..pages-1 as writeAt writes them.
void saveReportFile(const std::filesystem::path& path, const FontTable& fonts, size_t pages,
                    const std::function<void(QDataStream&, size_t)>& writeAt) {
  QSaveFile f(qpath(path));
  // Built before opening, so the open failure and the write failure both name the target file.
  const std::string failure = text::w("Не удалось записать файл отчета ") + os::shownNative(path);
  if (!f.open(QIODevice::WriteOnly)) throw IoError(failure);
  QDataStream s(&f);
  setup(s);
  s.writeRawData(kMagic, sizeof kMagic);
  s << kVersion << static_cast<quint32>(fonts.size());
  for (const auto& ft : fonts) s << QString::fromStdString(ft.family) << static_cast<float>(ft.sizePt) << ft.bold;
  s << static_cast<quint32>(pages);
  for (size_t i = 0; i < pages; ++i) writeAt(s, i);
  // commit() replaces the target only after every byte went out. When this throws instead,
  // QSaveFile discards its temporary file and the old target stays as it was.
  if (s.status() != QDataStream::Ok || !f.commit()) throw IoError(failure);
}

}  // namespace

void PreparedReport::save(const std::filesystem::path& path) const {
  saveReportFile(path, fonts, pages.size(), [this](QDataStream& s, size_t i) { writePage(s, pages[i]); });
}

PreparedReport PreparedReport::load(const std::filesystem::path& path) {
  QFile f(qpath(path));
  if (!f.open(QIODevice::ReadOnly)) throw IoError(text::w("Не удалось открыть файл отчета ") + os::shownNative(path));
  const std::string damaged = text::w("Файл отчета поврежден или имеет другой формат: ") + os::shownNative(path);
  QDataStream s(&f);
  setup(s);
  char magic[sizeof kMagic];
  // A file shorter than eight bytes gives a short read and is reported as damaged, like a wrong
  // magic.
  if (s.readRawData(magic, sizeof magic) != sizeof magic || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
    throw IoError(damaged);
  quint32 version = 0, nFonts = 0, nPages = 0;
  s >> version;
  if (version != kVersion) throw IoError(damaged);
  PreparedReport r;
  s >> nFonts;
  // Keeps every font index within what a run's 16-bit font field can address.
  if (s.status() != QDataStream::Ok || nFonts > 65535) throw IoError(damaged);
  for (quint32 i = 0; i < nFonts; ++i) {
    QString family;
    float size = 0;
    bool bold = false;
    s >> family >> size >> bold;
    if (s.status() != QDataStream::Ok || !(size > 0)) throw IoError(damaged);
    r.fonts.push_back({family.toStdString(), size, bold});
  }
  s >> nPages;
  if (s.status() != QDataStream::Ok || nPages > kMaxCount) throw IoError(damaged);
  for (quint32 p = 0; p < nPages; ++p) {
    PreparedPage pg;
    // Fonts are read first so that readPage can check each run's font index against the table.
    if (!readPage(s, pg, r.fonts.size())) throw IoError(damaged);
    r.pages.push_back(std::move(pg));
  }
  // Bytes left after the last page mean another format or a damaged file.
  if (!s.atEnd()) throw IoError(damaged);
  return r;
}

PageStore::PageStore() : file_(std::make_unique<QTemporaryFile>()) {
  if (!file_->open())
    throw IoError(text::w("Не удалось создать временный файл отчета в каталоге ") +
                  text::utf8ToCp1251(QDir::tempPath().toStdString()));
}

// Pages are appended with no late texts. The fonts are copied afterwards because append does not
// use them. finish() lets save() accept this store.
PageStore::PageStore(const PreparedReport& report) : PageStore() {
  for (const auto& page : report.pages) {
    Entry e;
    append(page, nullptr, e);
    index_.push_back(e);
  }
  fonts_ = report.fonts;
  finish();
}

PageStore::~PageStore() = default;

void PageStore::fail(const char* what) const {
  throw IoError(text::w(what) + text::utf8ToCp1251(file_->fileName().toStdString()));
}

// Writes the page (and the texts that follow it) at the end of the file.
void PageStore::append(const PreparedPage& page, const std::vector<TextRun>* late, Entry& e) {
  // page() and finalTexts() move the file position when they read, so every write first seeks back
  // to the end.
  if (!file_->seek(file_->size())) fail("Не удалось записать временный файл отчета ");
  QDataStream s(file_.get());
  setup(s);
  e.offset = file_->pos();
  e.width = static_cast<float>(page.width);
  e.height = static_cast<float>(page.height);
  // Only the page's own runs are counted here. Runs stored at lateOffset follow them, so they
  // start at index earlyTexts.
  e.earlyTexts = static_cast<uint32_t>(page.texts.size());
  writePage(s, page);
  if (late) {
    e.lateOffset = file_->pos();
    writeRuns(s, *late);
  }
  if (s.status() != QDataStream::Ok) fail("Не удалось записать временный файл отчета ");
}

// Has no late texts, so it is final at once.
void PageStore::addPage(PreparedPage&& page, const FontTable& fonts) {
  fonts_ = fonts;
  Entry e;
  e.final = true;
  append(page, nullptr, e);
  index_.push_back(e);
  if (onPageAdded) onPageAdded(index_.size() - 1, page.texts);
}

// The provisional runs are stored as the late runs and the entry stays not final. page() shows
// them, while finalTexts leaves them out.
void PageStore::addEarlyPage(PreparedPage&& page, std::vector<TextRun>&& provisional, const FontTable& fonts) {
  fonts_ = fonts;
  Entry e;
  append(page, &provisional, e);
  index_.push_back(e);
  if (onPageAdded) onPageAdded(index_.size() - 1, page.texts);
}

// The final runs are written at the file's end and lateOffset is moved to them. The provisional
// runs stay in the file unread. index_.at throws for a page that was never added.
void PageStore::addLateTexts(size_t i, std::vector<TextRun>&& texts) {
  Entry& e = index_.at(i);
  if (!file_->seek(file_->size())) fail("Не удалось записать временный файл отчета ");
  QDataStream s(file_.get());
  setup(s);
  e.lateOffset = file_->pos();
  writeRuns(s, texts);
  if (s.status() != QDataStream::Ok) fail("Не удалось записать временный файл отчета ");
  e.final = true;
  // Drops the cached copy, which still holds the provisional texts, so the next page(i) reads the
  // final ones.
  std::erase_if(decoded_, [i](const auto& d) { return d.first == i; });
  if (onPageCompleted) onPageCompleted(i, texts);
}

void PageStore::finish() {
  file_->flush();
  finished_ = true;
}

// A hit is moved to the back of decoded_. With kDecoded at 8, a ninth distinct page evicts the one
// used longest ago.
std::shared_ptr<const PreparedPage> PageStore::page(size_t i) const {
  for (size_t k = 0; k < decoded_.size(); ++k)
    if (decoded_[k].first == i) {
      auto hit = decoded_[k];
      decoded_.erase(decoded_.begin() + static_cast<std::ptrdiff_t>(k));
      decoded_.push_back(hit);
      return hit.second;
    }
  const Entry& e = index_.at(i);
  auto page = std::make_shared<PreparedPage>();
  QDataStream s(file_.get());
  setup(s);
  // The late runs are appended to the same texts list, which gives the early-then-late order that
  // PageSink describes.
  const bool ok = file_->seek(e.offset) && readPage(s, *page, fonts_.size()) &&
                  (e.lateOffset < 0 || (file_->seek(e.lateOffset) && readRuns(s, page->texts, fonts_.size())));
  if (!ok) fail("Не удалось прочитать временный файл отчета ");
  if (decoded_.size() >= kDecoded) decoded_.erase(decoded_.begin());
  decoded_.emplace_back(i, page);
  return page;
}

// Reads the early runs and, only for a final page, the late runs. Lines are never decoded and
// nothing is cached.
std::vector<TextRun> PageStore::finalTexts(size_t i) const {
  const Entry& e = index_.at(i);
  std::vector<TextRun> texts;
  QDataStream s(file_.get());
  setup(s);
  float w = 0, h = 0;
  bool landscape = false;
  bool ok = file_->seek(e.offset);
  // Read only to move the stream past the page header to its run list; the values themselves are
  // not used.
  s >> w >> h >> landscape;
  ok = ok && readRuns(s, texts, fonts_.size());
  if (ok && e.final && e.lateOffset >= 0) ok = file_->seek(e.lateOffset) && readRuns(s, texts, fonts_.size());
  if (!ok) fail("Не удалось прочитать временный файл отчета ");
  return texts;
}

// Each page goes through page(), so decoded_ ends up holding the last eight pages.
PreparedReport PageStore::toReport() const {
  PreparedReport r;
  r.fonts = fonts_;
  for (size_t i = 0; i < index_.size(); ++i) r.pages.push_back(*page(i));
  return r;
}

void PageStore::save(const std::filesystem::path& path) const {
  // An unfinished store has pages whose late texts are still missing, so it refuses to save.
  if (!finished_) throw std::logic_error("the report is not laid out to its end");
  saveReportFile(path, fonts_, index_.size(), [this](QDataStream& s, size_t i) { writePage(s, *page(i)); });
}

}  // namespace kebank::reportengine
