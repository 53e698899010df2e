// Widths and glyph places of plain texts without running the text shaper on
// each: for letters, digits and punctuation of the Cyrillic and Basic Latin
// blocks (no ligatures, no marks) the shaper only adds each character's
// advance and the pair kerning, so both are measured once with the font's
// own shaping and summed. Other texts report !plain and take the shaper.
#pragma once

#include <QFontMetricsF>
#include <QHash>
#include <QString>

namespace kebank::report {

class PairMetrics {
 public:
  explicit PairMetrics(const QFontMetricsF& fm) : fm_(fm) {}

  // Texts this class measures exactly.
  static bool plain(const QString& s);

  // Device units, as QFontMetricsF::horizontalAdvance. plain(s) only.
  double width(const QString& s);
  // Where each character starts, from 0, and the whole width. plain(s) only.
  double positions(const QString& s, std::vector<double>& out);

 private:
  double advance(char16_t c);
  double kerning(char16_t a, char16_t b);

  QFontMetricsF fm_;
  QHash<char16_t, double> chars_;
  QHash<uint32_t, double> pairs_;
};

}  // namespace kebank::report
