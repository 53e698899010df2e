// Widths and glyph places of plain texts without running the text shaper on
// each: for letters, digits and punctuation of the Cyrillic and Basic Latin
// blocks (no ligatures, no marks) the shaper only adds each character's
// advance and the pair kerning, so both are measured once with the font's
// own shaping and summed. Other texts report !plain and take the shaper.
#pragma once

#include <QFontMetricsF>
#include <QString>
#include <array>
#include <vector>

namespace kebank::reportengine {

class PairMetrics {
 public:
  explicit PairMetrics(const QFontMetricsF& fm);

  // Texts this class measures exactly.
  static bool plain(const QString& s);

  // Device units, as QFontMetricsF::horizontalAdvance. plain(s) only.
  double width(const QString& s);
  // Where each character starts, from 0, and the whole width. plain(s) only.
  double positions(const QString& s, std::vector<double>& out);

 private:
  // Plain characters numbered densely: the tables below are plain arrays.
  static constexpr int kSlots = 194;
  static int slot(char16_t c);
  double advance(char16_t c);
  double kerning(char16_t a, char16_t b);

  QFontMetricsF fm_;
  std::array<double, kSlots> chars_;             // NaN: not measured yet
  std::vector<std::vector<double>> pairs_;      // by first character, then second; empty row: none yet
};

}  // namespace kebank::reportengine
