// The parts of an sfnt font (TrueType or OpenType) that a PDF needs: metrics
// for the font descriptor and widths, the PostScript name, and the font
// program to embed, cut down to the glyphs a document uses. No Qt here: the
// tables come in as bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kebank::reportengine {

class FontFile {
 public:
  // table(tag) returns the named table's bytes, or empty when the font has
  // none. Throws std::runtime_error when the basic tables are missing or damaged.
  explicit FontFile(const std::function<std::string(const char* tag)>& table);

  // TrueType outlines (glyf) can be cut down; otherwise (CFF outlines) the
  // whole font is embedded as an OpenType program.
  bool trueTypeOutlines() const { return !glyf_.empty(); }
  int glyphCount() const { return glyphCount_; }
  int unitsPerEm() const { return unitsPerEm_; }
  int ascender() const { return ascender_; }
  int descender() const { return descender_; }
  const int16_t* bbox() const { return bbox_; }  // xMin, yMin, xMax, yMax
  bool bold() const { return weight_ >= 600; }
  std::string postScriptName() const { return psName_; }
  // Advance width in font units.
  int advance(uint32_t glyph) const;

  // A TrueType program holding only the glyphs marked in `used` (glyph 0 and
  // the parts of composite glyphs are kept as well). Glyph numbers do not
  // change, so the document's glyph codes stay valid.
  std::string subset(const std::vector<bool>& used) const;
  // The whole font as one OpenType program (for CFF outlines).
  std::string whole() const;

 private:
  std::function<std::string(const char*)> table_;
  std::string head_, hhea_, maxp_, hmtx_, loca_, glyf_;
  int glyphCount_ = 0, unitsPerEm_ = 1000, ascender_ = 0, descender_ = 0, metricsCount_ = 0, weight_ = 400;
  bool longLoca_ = false;
  int16_t bbox_[4] = {0, 0, 0, 0};
  std::string psName_;

  uint32_t glyphOffset(uint32_t glyph) const;
};

// An sfnt file from its tables (tag, bytes), with the directory, padding and
// checksums, and head's checkSumAdjustment set. Tags are four characters.
std::string buildSfnt(uint32_t version, std::vector<std::pair<std::string, std::string>> tables);

}  // namespace kebank::reportengine
