#include "platform/report/PairMetrics.h"

namespace kebank::report {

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

double PairMetrics::advance(char16_t c) {
  if (auto it = chars_.constFind(c); it != chars_.constEnd()) return *it;
  const double a = fm_.horizontalAdvance(QString(QChar(c)));
  chars_.insert(c, a);
  return a;
}

double PairMetrics::kerning(char16_t a, char16_t b) {
  const uint32_t key = (uint32_t(a) << 16) | b;
  if (auto it = pairs_.constFind(key); it != pairs_.constEnd()) return *it;
  const QChar pair[2] = {QChar(a), QChar(b)};
  const double k = fm_.horizontalAdvance(QString(pair, 2)) - advance(a) - advance(b);
  pairs_.insert(key, k);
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

}  // namespace kebank::report
