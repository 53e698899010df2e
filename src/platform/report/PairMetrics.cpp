/*
 * Measures plain texts by summing cached per-character advances and per-pair kerning, each taken
 * once from the font's own metrics. slot numbers plain characters densely from 0 to 193; advance
 * and kerning fill their tables on first use, with NaN marking an entry not yet measured. width
 * and positions walk the text, adding the kerning before every character after the first.
 */
#include "platform/report/PairMetrics.h"

#include <cmath>
#include <limits>

namespace kebank::reportengine {

bool PairMetrics::plain(const QString& s) {
  for (QChar ch : s) {
    const char16_t c = ch.unicode();
    // Latin letters are left to the shaper: fonts join fi, fl and the like.
    const bool ascii = c >= 0x20 && c < 0x7f && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    const bool cyrillic = c >= 0x0400 && c <= 0x045f;
    if (!ascii && !cyrillic && c != u'№' && c != u'«' && c != u'»') return false;
  }
  return true;
}

namespace {
constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
}

PairMetrics::PairMetrics(const QFontMetricsF& fm) : fm_(fm), pairs_(kSlots) { chars_.fill(kUnknown); }

int PairMetrics::slot(char16_t c) {
  if (c >= 0x20 && c < 0x7f) return c - 0x20;         // 0..94
  if (c >= 0x0400 && c <= 0x045f) return 95 + (c - 0x0400);  // 95..190
  // Every other character lands on 193, so callers must check plain() first.
  return c == u'№' ? 191 : c == u'«' ? 192 : 193;      // the rest of plain()
}

double PairMetrics::advance(char16_t c) {
  double& a = chars_[static_cast<size_t>(slot(c))];
  if (std::isnan(a)) a = fm_.horizontalAdvance(QString(QChar(c)));
  return a;
}

double PairMetrics::kerning(char16_t a, char16_t b) {
  std::vector<double>& row = pairs_[static_cast<size_t>(slot(a))];
  // A row is allocated only when its first character actually occurs.
  if (row.empty()) row.assign(kSlots, kUnknown);
  double& k = row[static_cast<size_t>(slot(b))];
  if (std::isnan(k)) {
    const QChar pair[2] = {QChar(a), QChar(b)};
    // Pair width minus both single advances: a pair of 19.5 with singles of 10 and 10 gives -0.5.
    k = fm_.horizontalAdvance(QString(pair, 2)) - advance(a) - advance(b);
  }
  return k;
}

double PairMetrics::positions(const QString& s, std::vector<double>& out) {
  out.clear();
  double x = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    if (i > 0) x += kerning(s[i - 1].unicode(), c);
    out.push_back(x);
    x += advance(c);
  }
  return x;
}

double PairMetrics::width(const QString& s) {
  double x = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    if (i > 0) x += kerning(s[i - 1].unicode(), c);
    x += advance(c);
  }
  return x;
}

}  // namespace kebank::reportengine
