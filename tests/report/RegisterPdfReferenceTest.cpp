// The register's PDF as a document: for 1,000 employees every word with its
// box on its page, and the fonts with their embedding, as poppler reads them
// back, against a stored reference. Whatever the engine does to be faster,
// the document the bank and the accountant get stays the same.
// KEBANK_UPDATE_REFERENCE=1 writes the reference anew.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "BankSample.h"
#include "report/Templates.h"

namespace kebank::report {

// The report engine that lays out and renders the module's documents.
using namespace kebank::reportengine;
namespace {

using namespace kebank::report::testing;

QString run(const QString& program, const QStringList& args) {
  QProcess proc;
  proc.start(program, args);
  if (!proc.waitForFinished(120000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed (poppler-utils is needed): "
                  << proc.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(proc.readAllStandardOutput());
}

// One line per page ("page W H") and per word ("x0 y0 x1 y1 text"), in points.
QStringList wordsWithBoxes(const QString& pdf) {
  const QString xhtml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  static const QRegularExpression item(
      QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|"
                     "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  QStringList out;
  for (auto it = item.globalMatch(xhtml); it.hasNext();) {
    const auto m = it.next();
    auto pt = [&m](int i) { return QString::number(m.captured(i).toDouble(), 'f', 2); };
    if (m.capturedLength(1)) out << QStringLiteral("page %1 %2").arg(pt(1), pt(2));
    else out << QStringLiteral("%1 %2 %3 %4 %5").arg(pt(3), pt(4), pt(5), pt(6), m.captured(7));
  }
  return out;
}

// "font NAME TYPE ENCODING EMB" per font, the subset tag left out.
QStringList fonts(const QString& pdf) {
  QStringList out;
  const QStringList lines = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (qsizetype i = 2; i < lines.size(); ++i) {  // after the heading and its rule
    QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() < 7) continue;
    f[0].remove(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")));
    // name, type (one or two words), encoding, emb; sub, uni and the object id vary with the writer
    const qsizetype emb = f.size() - 5;
    out << QStringLiteral("font ") + f.mid(0, emb + 1).join(QLatin1Char(' '));
  }
  return out;
}

// Same word, same page, same box within 0.05 pt (the writer rounds to 1/1200 inch).
bool sameItem(const QString& a, const QString& b) {
  if (a == b) return true;
  const QStringList x = a.split(QLatin1Char(' ')), y = b.split(QLatin1Char(' '));
  if (x.size() != y.size() || x.size() < 3 || x[0] == QLatin1String("page") || x[0] == QLatin1String("font"))
    return false;
  for (qsizetype i = 0; i < x.size(); ++i) {
    if (i < 4) {
      if (std::abs(x[i].toDouble() - y[i].toDouble()) > 0.05) return false;
    } else if (x[i] != y[i]) {
      return false;
    }
  }
  return true;
}

TEST(RegisterPdf, ThousandEmployeesGiveTheReferenceDocument) {
  const auto dir = freshDir("register-reference");
  const auto pdfPath = dir / "register.pdf";
  BankSample s(0, 1000);
  static const JobTemplates rep;
  const int pages = preparePdf(rep.registerTemplate(), s.data, s.vars, s.cb, pdfPath);
  const QString pdf = QString::fromStdString(pdfPath.string());
  const QStringList got = fonts(pdf) + wordsWithBoxes(pdf);
  std::filesystem::remove_all(dir);
  ASSERT_GT(got.size(), 1000);

  const QString refPath = QStringLiteral(KEBANK_REFERENCE_DIR "/register_1000.txt");
  if (std::getenv("KEBANK_UPDATE_REFERENCE")) {
    QFile f(refPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(got.join(QLatin1Char('\n')).toUtf8() + '\n');
    GTEST_SKIP() << "reference written";
  }
  QFile f(refPath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << refPath.toStdString();
  const QStringList ref = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(got.filter(QRegularExpression(QStringLiteral("^page "))).size(), pages);
  ASSERT_EQ(got.size(), ref.size());
  int differences = 0;
  for (qsizetype i = 0; i < ref.size() && differences < 20; ++i)
    if (!sameItem(got[i], ref[i])) {
      ++differences;
      ADD_FAILURE() << "item " << i << ": got \"" << got[i].toStdString() << "\", reference \""
                    << ref[i].toStdString() << "\"";
    }
}

}  // namespace
}  // namespace kebank::report
