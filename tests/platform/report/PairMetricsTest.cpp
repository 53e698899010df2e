#include "platform/report/PairMetrics.h"

#include <gtest/gtest.h>

#include <QImage>

#include "TestSupport.h"
#include "platform/report/ReportRender.h"

namespace kebank::reportengine {
namespace {

// Summed advances and pair kerning give the shaper's own width, at the
// layout's resolution, for the texts a register is made of and for pairs a
// font may kern (Г., Т., У., «А, ТА).
TEST(PairMetrics, PlainTextsMeasureAsTheShaperDoes) {
  QImage device(1, 1, QImage::Format_RGB32);
  device.setDotsPerMeterX(47244);  // 1200 dpi
  device.setDotsPerMeterY(47244);
  const QString texts[] = {
      QStringLiteral("Иванов Александр Петрович"), QStringLiteral("40817810844000001045"),
      QStringLiteral("15 000,00"),                 QStringLiteral("№ п/п"),
      QStringLiteral("ООО «Сибирские промыслы»"),  QStringLiteral("Г.Т.У.Ф. ТАГАНРОГ Гуляев Тьма Уфа"),
      QStringLiteral("\"Авто\" (1) 11 77 -1/7"),  QStringLiteral("ЛАВКА ЬЯ Ъ ЎЃЌ"),
  };
  for (const FontSpec& spec : {FontSpec{"Arial", 8, false}, FontSpec{"Arial", 10, true}, FontSpec{"Arial", 6, false}}) {
    const QFontMetricsF fm(makeFont(spec, spec.sizePt), &device);
    PairMetrics pm(fm);
    for (const QString& t : texts) {
      ASSERT_TRUE(PairMetrics::plain(t)) << t.toStdString();
      EXPECT_NEAR(pm.width(t), fm.horizontalAdvance(t), 1e-6 * fm.horizontalAdvance(t)) << t.toStdString();
      std::vector<double> at;
      EXPECT_DOUBLE_EQ(pm.positions(t, at), pm.width(t));
      ASSERT_EQ(at.size(), static_cast<size_t>(t.size()));
      // Each character starts where the shaper puts it: the width of the
      // text up to and with it, less its own advance.
      for (qsizetype i = 0; i < t.size(); ++i)
        EXPECT_NEAR(at[static_cast<size_t>(i)], fm.horizontalAdvance(t.left(i + 1)) - fm.horizontalAdvance(t.mid(i, 1)),
                    1e-6 * fm.horizontalAdvance(t)) << t.toStdString() << " at " << i;
    }
  }
}

TEST(PairMetrics, TextsThatMayNeedTheShaperAreNotPlain) {
  for (const char16_t* t : {u"office", u"Ivanov", u"и\u0306", u"е\u0301", u"\u05d0", u"tab\there", u"\u2026"})
    EXPECT_FALSE(PairMetrics::plain(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
  EXPECT_TRUE(PairMetrics::plain(QString()));
}

}  // namespace
}  // namespace kebank::reportengine
