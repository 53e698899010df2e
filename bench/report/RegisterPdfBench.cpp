// Preparing the salary transfer register straight to PDF (the batch path)
// for 1,000 / 10,000 / 100,000 employees, against a baseline measured in the
// same run: QPdfWriter drawing the same number of pages of plain text lines
// with no layout at all. Counters: pages per second, the ratio to the
// baseline and the process's peak RSS after each size (run in ascending
// order: a flat peak means memory does not grow with the pages).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <map>

#include "platform/report/ReportEngine.h"
#include "platform/report/ReportRender.h"
#include "platform/text/Calendar.h"
#include "platform/text/CodePage.h"
#include "report/Templates.h"

namespace {

using namespace kebank::report;
using namespace kebank::reportengine;
using kebank::text::w;

class SyntheticStaff : public DataSet {
 public:
  explicit SyntheticStaff(int64_t n) : n_(n) {
    for (const char* s : {"Иванов", "Петрова", "Сидоренко", "Кузнецов", "Смирнова", "Попов", "Васильева",
                          "Соколов", "Михайлов", "Новикова", "Фёдоров", "Морозова", "Волков", "Алексеева"})
      surnames_.push_back(w(s));
    for (const char* s : {"Александр", "Мария", "Сергей", "Ольга", "Дмитрий", "Елена", "Андрей"}) names_.push_back(w(s));
    for (const char* s : {"Петрович", "Ивановна", "Николаевич", "Сергеевна", "Викторович", "Андреевна"})
      patrons_.push_back(w(s));
  }
  void first() override { i_ = 0; }
  void next() override { ++i_; }
  bool eof() const override { return i_ >= n_; }
  int64_t index() const { return i_; }
  Value field(const std::string& alias, const std::string& f) const {
    if (alias == "ApTFirma") return Value::text(w("ООО «Сибирские промыслы»"));
    if (f == "SURNAME") return Value::text(surnames_[i_ % surnames_.size()]);
    if (f == "NAME") return Value::text(names_[i_ % names_.size()]);
    if (f == "PATRON") return Value::text(patrons_[i_ % patrons_.size()]);
    if (f == "TAB_N") return Value::text(std::to_string(100000 + i_));
    return {};
  }

 private:
  int64_t n_, i_ = 0;
  std::vector<std::string> surnames_, names_, patrons_;
};

double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

std::filesystem::path outPath(const char* name) { return std::filesystem::temp_directory_path() / name; }


// Plain text pages: 24 rows of six texts, the same as a register page.
void BM_BaselinePlainPdf(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const int64_t pages = (rows + 23) / 24;
  for (auto _ : state) {
    QPdfWriter writer(QString::fromStdString(outPath("kebank-bench-baseline.pdf").string()));
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    QPainter p(&writer);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8);
    p.setFont(f);
    for (int64_t pg = 0; pg < pages; ++pg) {
      if (pg) writer.newPage();
      for (int r = 0; r < 24; ++r) {
        const double y = 2500 + r * 300;
        p.drawText(QPointF(900, y), QString::number(pg * 24 + r + 1));
        p.drawText(QPointF(1400, y), QString::fromUtf8("Иванов Александр Петрович"));
        p.drawText(QPointF(5000, y), QStringLiteral("40817810844000001000"));
        p.drawText(QPointF(7000, y), QStringLiteral("15 000,00"));
        p.drawText(QPointF(8200, y), QString::number(100000 + r));
        p.drawText(QPointF(9500, y), QStringLiteral("2 500,00"));
      }
    }
    p.end();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["peakRSS_MB"] = peakRssMb();
}

struct RegisterRun {
  SyntheticStaff staff;
  ReportVariables vars;
  PrepareCallbacks cb;
  explicit RegisterRun(int64_t rows) : staff(rows) {
    vars.setText("N_REESTR", "17");
    vars.setInteger("DateSost", kebank::calendar::dayNumber(2026, 12, 10));
    vars.setText("N_PPOR", "245");
    vars.setInteger("D_PPOR", kebank::calendar::dayNumber(2026, 12, 11));
    vars.setText("FioDir", w("Кравченко В. П."));
    vars.setText("FioBux", w("Лебедева Н. А."));
    vars.setInteger("RecCount", rows);
    cb.fields = [this](const std::string& a, const std::string& f) { return staff.field(a, f); };
    cb.onRecord = [this] {
      const int64_t i = staff.index();
      vars.setMoney("InHand", (15000 + (i * 7919) % 90000) * 10000 + (i % 100) * 100);
      vars.setMoney("YdIspList", i % 9 == 0 ? 2500'0000 : 0);
      vars.setText("SCH_MAN", "408178108440" + std::to_string(10000000 + i));
    };
    cb.userFunction = makeBankUserFunction(nullptr);
  }
};

const JobTemplates& templates() {
  static const JobTemplates rep;
  return rep;
}

void BM_RegisterPdf(benchmark::State& state) {
  const int64_t rows = state.range(0);
  int pages = 0;
  for (auto _ : state) {
    RegisterRun run(rows);
    pages = preparePdf(templates().registerTemplate(), run.staff, run.vars, run.cb, outPath("kebank-bench-register.pdf"));
  }
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["peakRSS_MB"] = peakRssMb();
}

// The preview path: the whole prepared report held in memory (run last, so
// that its peak RSS shows what holding the pages costs).
void BM_RegisterInMemory(benchmark::State& state) {
  const int64_t rows = state.range(0);
  size_t pages = 0, items = 0;
  for (auto _ : state) {
    RegisterRun run(rows);
    const PreparedReport r = prepare(templates().registerTemplate(), run.staff, run.vars, run.cb);
    pages = r.pages.size();
    items = 0;
    for (const auto& p : r.pages) items += p.texts.size() + p.lines.size();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["items"] = static_cast<double>(items);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["peakRSS_MB"] = peakRssMb();
}

// What the preview waits for before it shows anything: the layout runs until
// page 1 has gone to the page store (the window lays out the rest from its
// event loop), then page 1 is read back and painted at screen resolution.
// Run each size in its own process (--benchmark_filter) so that peakRSS_MB is
// that size's own.
void BM_PreviewFirstPage(benchmark::State& state) {
  const int64_t rows = state.range(0);
  for (auto _ : state) {
    RegisterRun run(rows);
    IncrementalReport report(templates().registerTemplate(), run.staff, run.vars, run.cb);
    while (report.store().pageCount() == 0 && report.layOut(15)) {
    }
    const auto first = report.store().page(0);
    QImage image(static_cast<int>(first->width), static_cast<int>(first->height), QImage::Format_RGB32);
    QPainter p(&image);
    paintPage(p, *first, report.store().fonts(), 1.0);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["peakRSS_MB"] = peakRssMb();
}

// The preview laid out to its end in the window's slices of 15 ms (pages in
// the page store, the page total's cells completed in the last slice), then
// one search through every page as find makes it: peak memory for the whole
// report, the longest the window waits for one slice (longest_slice_ms), and
// the time find takes over all pages (find_ms).
void BM_PreviewAllPages(benchmark::State& state) {
  const int64_t rows = state.range(0);
  size_t pages = 0;
  double findMs = 0, longestSliceMs = 0;
  for (auto _ : state) {
    RegisterRun run(rows);
    IncrementalReport report(templates().registerTemplate(), run.staff, run.vars, run.cb);
    QElapsedTimer clock;
    for (bool more = true; more;) {
      clock.start();
      more = report.layOut(15);
      longestSliceMs = std::max(longestSliceMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const PageStore& store = report.store();
    pages = store.pageCount();
    clock.start();
    size_t found = 0;
    const QString what = QString::fromUtf8("иванов александр");
    for (size_t i = 0; i < pages; ++i)
      for (const TextRun& t : store.finalTexts(i)) found += t.text.contains(what, Qt::CaseInsensitive);
    findMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(found);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["find_ms"] = findMs;
  state.counters["longest_slice_ms"] = longestSliceMs;
  state.counters["peakRSS_MB"] = peakRssMb();
}

// One register of a few rows whose number has no blank and is n characters
// long (it stands in the title and on every continuation page): the time per
// character stays flat as n grows when the layout is linear in the text.
void BM_LongValueWithoutBlanks(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string value;
  for (int64_t i = 0; i < n; ++i) value += static_cast<char>('0' + i % 10);
  size_t pages = 0;
  for (auto _ : state) {
    RegisterRun run(3);
    run.vars.setText("N_REESTR", value);
    pages = prepare(templates().registerTemplate(), run.staff, run.vars, run.cb).pages.size();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LongValueWithoutBlanks)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselinePlainPdf)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterPdf)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterInMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFirstPage)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewAllPages)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(outPath("kebank-bench-baseline.pdf"));
  std::filesystem::remove(outPath("kebank-bench-register.pdf"));
  return 0;
}
