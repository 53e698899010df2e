/*
 * Reads the numbers a PDF font needs from raw sfnt tables and rebuilds font programs from those
 * tables. The constructor fetches head, hhea, maxp and hmtx (and glyf with loca when present)
 * through the caller's table function, checks their sizes and caches the parsed fields; advance
 * and glyphOffset then read the cached bytes. subset widens the used glyphs through composite
 * references, rewrites loca and glyf with the same glyph numbering and passes the tables to
 * buildSfnt, while whole repacks the font's tables unchanged. buildSfnt sorts the tables, writes
 * the directory with checksums and padding, then sets head's checkSumAdjustment over the finished
 * file.
 */
#include "platform/report/FontFile.h"

#include <algorithm>
#include <stdexcept>

namespace kebank::reportengine {
namespace {

// Each be16/be32 read is bounds-checked here, so a short or damaged table gives a runtime_error
// rather than a read out of range.
uint16_t be16(const std::string& s, size_t at) {
  if (at + 2 > s.size()) throw std::runtime_error("font table too short");
  return static_cast<uint16_t>((static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]));
}
uint32_t be32(const std::string& s, size_t at) { return (static_cast<uint32_t>(be16(s, at)) << 16) | be16(s, at + 2); }
void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
void put32(std::string& s, size_t at, uint32_t v) {
  put16(s, at, static_cast<uint16_t>(v >> 16));
  put16(s, at + 2, static_cast<uint16_t>(v));
}
void append16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v));
}
void append32(std::string& s, uint32_t v) {
  append16(s, static_cast<uint16_t>(v >> 16));
  append16(s, static_cast<uint16_t>(v));
}
// Sums big-endian 32-bit words and pads a short tail with zeros; for length 5 the fifth byte
// counts as its own word, shifted left by 24.
uint32_t checksum(const std::string& s, size_t from, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < length ? static_cast<unsigned char>(s[from + i + k]) : 0u);
    sum += word;
  }
  return sum;
}

// The PostScript name (name id 6) from the Windows or Macintosh record.
std::string nameRecord6(const std::string& name) {
  // Header: record count at 2 and string storage offset at 4; each 12-byte record holds platform,
  // encoding, language, name id, length and an offset relative to that storage.
  if (name.size() < 6) return {};
  const uint16_t count = be16(name, 2), strings = be16(name, 4);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t rec = 6 + 12 * size_t{i};
    if (rec + 12 > name.size()) break;
    const uint16_t platform = be16(name, rec), id = be16(name, rec + 6);
    const size_t length = be16(name, rec + 8), offset = strings + size_t{be16(name, rec + 10)};
    if (id != 6 || offset + length > name.size()) continue;
    std::string out;
    // Platforms 0 and 3 store two bytes per character, platform 1 one byte. Only printable ASCII
    // above space is kept, so a record can yield nothing, and the search then goes on to the next
    // record.
    if (platform == 3 || platform == 0) {
      for (size_t k = 0; k + 1 < length; k += 2) {
        const uint16_t c = be16(name, offset + k);
        if (c > 0x20 && c < 0x7f) out.push_back(static_cast<char>(c));
      }
    } else if (platform == 1) {
      for (size_t k = 0; k < length; ++k) {
        const char c = name[offset + k];
        if (c > 0x20 && c < 0x7f) out.push_back(c);
      }
    }
    if (!out.empty()) return out;
  }
  return {};
}

}  // namespace

FontFile::FontFile(const std::function<std::string(const char*)>& table) : table_(table) {
  head_ = table("head");
  hhea_ = table("hhea");
  maxp_ = table("maxp");
  hmtx_ = table("hmtx");
  // These minimum sizes cover the furthest fields read below: head bytes 50..51, hhea bytes 34..35
  // and maxp bytes 4..5.
  if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6 || hmtx_.empty())
    throw std::runtime_error("font lacks its basic tables");
  unitsPerEm_ = be16(head_, 18);
  // A zero here would divide by zero when widths and descriptor values are scaled, so 1000 is used
  // instead.
  if (unitsPerEm_ == 0) unitsPerEm_ = 1000;
  for (int i = 0; i < 4; ++i) bbox_[i] = static_cast<int16_t>(be16(head_, 36 + 2 * static_cast<size_t>(i)));
  longLoca_ = be16(head_, 50) != 0;
  ascender_ = static_cast<int16_t>(be16(hhea_, 4));
  descender_ = static_cast<int16_t>(be16(hhea_, 6));
  metricsCount_ = be16(hhea_, 34);
  glyphCount_ = be16(maxp_, 4);
  if (metricsCount_ == 0 || hmtx_.size() < 4 * static_cast<size_t>(metricsCount_))
    throw std::runtime_error("font metrics damaged");
  const std::string os2 = table("OS/2");
  if (os2.size() >= 6) weight_ = be16(os2, 4);
  psName_ = nameRecord6(table("name"));
  glyf_ = table("glyf");
  if (!glyf_.empty()) {
    loca_ = table("loca");
    // loca needs glyphCount+1 entries so that glyphOffset(g + 1) exists for the last glyph; 100
    // glyphs in the short format need 202 bytes.
    const size_t need = (static_cast<size_t>(glyphCount_) + 1) * (longLoca_ ? 4 : 2);
    if (loca_.size() < need) throw std::runtime_error("font glyph index damaged");
  }
}

int FontFile::advance(uint32_t glyph) const {
  // Glyphs past the last long metric share its advance, hence the clamp; the constructor
  // guarantees metricsCount_ is at least 1.
  const uint32_t i = std::min<uint32_t>(glyph, static_cast<uint32_t>(metricsCount_) - 1);
  return be16(hmtx_, 4 * size_t{i});
}

uint32_t FontFile::glyphOffset(uint32_t glyph) const {
  // Short loca entries store half the offset. The clamp keeps a damaged entry from pointing past
  // glyf.
  const uint32_t off = longLoca_ ? be32(loca_, 4 * size_t{glyph}) : 2u * be16(loca_, 2 * size_t{glyph});
  return std::min<uint32_t>(off, static_cast<uint32_t>(glyf_.size()));
}

std::string FontFile::subset(const std::vector<bool>& used) const {
  const auto n = static_cast<uint32_t>(glyphCount_);
  std::vector<bool> keep(n, false);
  std::vector<uint32_t> work;
  for (uint32_t g = 0; g < n && g < used.size(); ++g)
    if (used[g]) work.push_back(g);
  if (n > 0) work.push_back(0);  // .notdef is always there
  // Composite glyphs draw other glyphs: keep those too.
  while (!work.empty()) {
    const uint32_t g = work.back();
    work.pop_back();
    if (g >= n || keep[g]) continue;
    keep[g] = true;
    const uint32_t from = glyphOffset(g), to = glyphOffset(g + 1);
    // Under 10 bytes there is no glyph header; a non-negative contour count is a simple outline,
    // so only composites are scanned.
    if (to < from + 10 || static_cast<int16_t>(be16(glyf_, from)) >= 0) continue;
    size_t at = from + 10;
    for (;;) {
      // Each component is flags, glyph index, arguments of 4 or 2 bytes, then an optional scale of
      // 2, 4 or 8 bytes; scanning stops when bit 0x0020 is clear or the glyph's bytes run out.
      if (at + 4 > to) break;
      const uint16_t flags = be16(glyf_, at);
      work.push_back(be16(glyf_, at + 2));
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008) at += 2;
      else if (flags & 0x0040) at += 4;
      else if (flags & 0x0080) at += 8;
      if (!(flags & 0x0020)) break;
    }
  }

  std::string glyf, loca;
  loca.reserve((size_t{n} + 1) * 4);
  // Dropped glyphs keep their loca entry with an empty range, so glyph numbers stay as they were;
  // kept glyphs are padded to 4 bytes.
  for (uint32_t g = 0; g < n; ++g) {
    append32(loca, static_cast<uint32_t>(glyf.size()));
    if (!keep[g]) continue;
    const uint32_t from = glyphOffset(g), to = glyphOffset(g + 1);
    if (to > from) glyf.append(glyf_, from, to - from);
    while (glyf.size() % 4) glyf.push_back('\0');
  }
  append32(loca, static_cast<uint32_t>(glyf.size()));

  std::string head = head_;
  // The rebuilt loca always uses 32-bit offsets, so head's index format must say so.
  put16(head, 50, 1);  // long glyph offsets
  std::vector<std::pair<std::string, std::string>> tables = {
      {"head", head}, {"hhea", hhea_}, {"maxp", maxp_}, {"hmtx", hmtx_}, {"loca", loca}, {"glyf", glyf}};
  // Hinting programs, when present, keep the glyphs rendering as designed.
  for (const char* tag : {"cvt ", "fpgm", "prep"}) {
    // table_ is the function kept from construction, so it must still be callable when subset or
    // whole runs.
    std::string t = table_(tag);
    if (!t.empty()) tables.emplace_back(tag, std::move(t));
  }
  return buildSfnt(0x00010000, std::move(tables));
}

std::string FontFile::whole() const {
  std::vector<std::pair<std::string, std::string>> tables;
  for (const char* tag : {"CFF ", "CFF2", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "name", "post", "VORG"}) {
    std::string t = table_(tag);
    if (!t.empty()) tables.emplace_back(tag, std::move(t));
  }
  return buildSfnt(0x4F54544F /* OTTO */, std::move(tables));
}

std::string buildSfnt(uint32_t version, std::vector<std::pair<std::string, std::string>> tables) {
  // Directory entries must be ordered by tag; pairs sort by tag first.
  std::sort(tables.begin(), tables.end());
  const auto count = static_cast<uint16_t>(tables.size());
  // power is the largest power of two not above count; 11 tables give power 8, log2 3, searchRange
  // 128 and rangeShift 176-128=48.
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= count) {
    power = static_cast<uint16_t>(power * 2);
    ++log2;
  }
  std::string out;
  append32(out, version);
  append16(out, count);
  append16(out, static_cast<uint16_t>(power * 16));
  append16(out, log2);
  append16(out, static_cast<uint16_t>(count * 16 - power * 16));
  size_t offset = 12 + 16 * size_t{count};
  size_t headAt = 0;
  for (const auto& [tag, bytes] : tables) {
    out.append(tag, 0, 4);
    append32(out, checksum(bytes, 0, bytes.size()));
    append32(out, static_cast<uint32_t>(offset));
    append32(out, static_cast<uint32_t>(bytes.size()));
    offset += (bytes.size() + 3) / 4 * 4;
  }
  for (auto& [tag, bytes] : tables) {
    // The adjustment in head is zeroed before copying, but the directory checksum written earlier
    // still covers the old value.
    if (tag == "head" && bytes.size() >= 12) {
      headAt = out.size();
      put32(bytes, 8, 0);
    }
    out += bytes;
    while (out.size() % 4) out.push_back('\0');
  }
  if (headAt) {
    // The head table's checksum is taken with the adjustment at zero.
    for (size_t i = 0; i < count; ++i)
      if (tables[i].first == "head") put32(out, 12 + 16 * i + 4, checksum(tables[i].second, 0, tables[i].second.size()));
    put32(out, headAt + 8, 0xB1B0AFBAu - checksum(out, 0, out.size()));
  }
  return out;
}

}  // namespace kebank::reportengine
