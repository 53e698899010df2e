// Draws the problem window to a PNG file, or prints its list to a PDF file
// (OUT ending in .pdf), for looking at it:
//   problem_list_screenshot FINDINGS.tsv EMPLOYEES OUT.png|OUT.pdf [SORT_COLUMN [CODE_ROW]]
// FINDINGS.tsv holds one finding a line, UTF-8, tab-separated:
// CODE, record number, personnel number, full name, value, text.
// SORT_COLUMN sorts the table by that column first; CODE_ROW chooses a line
// of the counts (0: all).
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QTableView>
#include <QTimer>
#include <cstdio>

#include "dialog/ProblemList.h"
#include "platform/text/CodePage.h"

using namespace kebank;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FINDINGS.tsv EMPLOYEES OUT.png [SORT_COLUMN [CODE_ROW]]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  check::CheckReport report;
  report.employees = std::atoll(argv[2]);
  while (!in.atEnd()) {
    const QList<QByteArray> f = in.readLine().chopped(1).split('\t');
    if (f.size() < 6) continue;
    check::Finding finding;
    for (check::FindingCode c : check::AllFindingCodes())
      if (check::CodeName(c) == f[0].toStdString()) finding.code = c;
    finding.recNo = f[1].toInt();
    finding.tabN = text::utf8ToCp1251(f[2].toStdString());
    finding.fullName = text::utf8ToCp1251(f[3].toStdString());
    finding.value = text::utf8ToCp1251(f[4].toStdString());
    finding.text = text::utf8ToCp1251(f[5].toStdString());
    report.findings.push_back(std::move(finding));
  }
  dialog::ProblemListDialog window(report, text::w("Реестр на перечисление зарплаты за март 2024 года: все сотрудники"));
  if (argc > 4) window.table()->sortByColumn(std::atoi(argv[4]), Qt::AscendingOrder);
  if (argc > 5) window.codeList()->setCurrentRow(std::atoi(argv[5]));
  const QString out = QString::fromLocal8Bit(argv[3]);
  if (out.endsWith(QStringLiteral(".pdf"))) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    window.print(printer);
    return 0;
  }
  window.table()->selectRow(1);
  window.show();
  QTimer::singleShot(300, [&] {
    window.grab().save(out);
    app.quit();
  });
  return app.exec();
}
