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
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

#include "platform/text/CodePage.h"

namespace kebank::report {
namespace {

constexpr char kMagic[8] = {'K', 'E', 'B', 'N', 'K', 'F', 'R', 'P'};
constexpr quint32 kVersion = 1;
constexpr quint32 kMaxCount = 50'000'000;

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
std::string modulePath(const std::filesystem::path& p) { return text::utf8ToCp1251(p.string()); }

void setup(QDataStream& s) {
  s.setVersion(QDataStream::Qt_6_0);
  s.setByteOrder(QDataStream::BigEndian);
  s.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

}  // namespace

void setupPageStream(QDataStream& s) { setup(s); }

void writePage(QDataStream& s, const PreparedPage& pg) {
  s << static_cast<float>(pg.width) << static_cast<float>(pg.height) << pg.landscape;
  s << static_cast<quint32>(pg.texts.size());
  for (const auto& t : pg.texts)
    s << t.x << t.y << t.clipX << t.clipY << t.clipW << t.clipH << static_cast<quint16>(t.font)
      << static_cast<qint16>(t.rotation) << t.clipped << t.text;
  s << static_cast<quint32>(pg.lines.size());
  for (const auto& l : pg.lines) s << l.x1 << l.y1 << l.x2 << l.y2 << l.width;
}

bool readPage(QDataStream& s, PreparedPage& pg, size_t fontCount) {
  float w = 0, h = 0;
  quint32 n = 0;
  s >> w >> h >> pg.landscape >> n;
  if (s.status() != QDataStream::Ok || !(w > 0) || !(h > 0) || n > kMaxCount) return false;
  pg.width = w;
  pg.height = h;
  pg.texts.reserve(std::min<quint32>(n, 100000));
  for (quint32 i = 0; i < n; ++i) {
    TextRun t;
    quint16 font = 0;
    qint16 rot = 0;
    s >> t.x >> t.y >> t.clipX >> t.clipY >> t.clipW >> t.clipH >> font >> rot >> t.clipped >> t.text;
    if (s.status() != QDataStream::Ok || font >= fontCount || (rot != 0 && rot != 90)) return false;
    t.font = font;
    t.rotation = rot;
    pg.texts.push_back(std::move(t));
  }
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

void PreparedReport::save(const std::filesystem::path& path) const {
  QSaveFile f(qpath(path));
  const std::string failure = text::w("Не удалось записать файл отчета ") + modulePath(path);
  if (!f.open(QIODevice::WriteOnly)) throw IoError(failure);
  QDataStream s(&f);
  setup(s);
  s.writeRawData(kMagic, sizeof kMagic);
  s << kVersion << static_cast<quint32>(fonts.size());
  for (const auto& ft : fonts) s << QString::fromStdString(ft.family) << static_cast<float>(ft.sizePt) << ft.bold;
  s << static_cast<quint32>(pages.size());
  for (const auto& pg : pages) writePage(s, pg);
  if (s.status() != QDataStream::Ok || !f.commit()) throw IoError(failure);
}

PreparedReport PreparedReport::load(const std::filesystem::path& path) {
  QFile f(qpath(path));
  if (!f.open(QIODevice::ReadOnly)) throw IoError(text::w("Не удалось открыть файл отчета ") + modulePath(path));
  const std::string damaged = text::w("Файл отчета поврежден или имеет другой формат: ") + modulePath(path);
  QDataStream s(&f);
  setup(s);
  char magic[sizeof kMagic];
  if (s.readRawData(magic, sizeof magic) != sizeof magic || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
    throw IoError(damaged);
  quint32 version = 0, nFonts = 0, nPages = 0;
  s >> version;
  if (version != kVersion) throw IoError(damaged);
  PreparedReport r;
  s >> nFonts;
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
    if (!readPage(s, pg, r.fonts.size())) throw IoError(damaged);
    r.pages.push_back(std::move(pg));
  }
  if (!s.atEnd()) throw IoError(damaged);
  return r;
}

}  // namespace kebank::report
