// Opening the conditions dialog (offscreen) over a firm of 1,000 employees
// and over one of 100,000, in the same run: loading every field, showing the
// window and dropping down the employee list. The 1,000-employee firm is the
// baseline; the ratio is what to read — the dialog reads the employee table
// on demand, so it should stay near 1. Typing a surname into the list reads
// until a page of matches is found: that cost follows how rare the text is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QAbstractButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "common/Environment.h"
#include "dialog/ConditionsWindow.h"
#include "dialog/LookupCombo.h"
#include "dialog/LookupSource.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "tables/PayrollTables.h"

namespace {

using namespace kebank;
namespace fs = std::filesystem;

void writeText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// A payroll installation with `staff` employees under SPIS.DBF and its
// surname index, and small reference tables.
struct Firm {
  explicit Firm(int staff) {
    root = fs::temp_directory_path() / ("kebank-dialog-bench-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(staff));
    fs::remove_all(root);
    const fs::path work = root / "FIRMA" / "work";
    const fs::path year = work / "YEAR2024";
    fs::create_directories(year);
    fs::create_directories(root / "kladr");
    writeText(root / "MYORG.INI", "[Firma]\r\nsDirFirm=FIRMA\\\r\n");
    writeText(root / "FIRMA" / "KELTA.INI", "[Main]\r\niFilSpis=2\r\n");

    static const char* surnames[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Волков",
                                     "Соколов", "Лебедев", "Козлов", "Новиков", "Морозов"};
    auto spis = xbase::DbfWriter::create((year / "SPIS.DBF").string(),
                                         {{"TAB_N", 'C', 8, 0},
                                          {"SHOP", 'C', 8, 0},
                                          {"SURNAME", 'C', 25, 0},
                                          {"NAME", 'C', 17, 0},
                                          {"PATRON", 'C', 20, 0},
                                          {"INSERT", 'N', 1, 0},
                                          {"UNIC", 'C', 8, 0}});
    for (int i = 1; i <= staff; ++i) {
      const std::string n = std::to_string(i);
      spis->appendRaw({n, std::to_string(i % 40), text::utf8ToCp866(surnames[i % 12]) + n,
                       text::utf8ToCp866("Имя"), text::utf8ToCp866("Отчество"), "0", n});
    }
    spis->close();
    {
      auto c = xbase::Cursor::open((year / "SPIS.DBF").string());
      c->createIndex((year / "spis_fio.ntx").string(), "UPPER(SURNAME+NAME+PATRON)");
    }
    auto shop = xbase::DbfWriter::create((work / "SHOP.DBF").string(), {{"KOD", 'C', 8, 0}, {"NAME", 'C', 40, 0}});
    for (int i = 0; i < 40; ++i) shop->appendRaw({std::to_string(i), text::utf8ToCp866("Отдел ") + std::to_string(i)});
    shop->close();
    auto kinds = xbase::DbfWriter::create((work / "SPR_YDER.DBF").string(),
                                          {{"KOD_YDER", 'C', 8, 0}, {"NAME", 'C', 40, 0}, {"VEDOM", 'L', 1, 0}});
    kinds->appendRaw({text::utf8ToCp866("АЛИМ"), text::utf8ToCp866("Алименты"), "F"});
    kinds->close();
    auto bik = xbase::DbfWriter::create((root / "kladr" / "BIK.DBF").string(),
                                        {{"KOD", 'C', 9, 0}, {"NAME", 'C', 40, 0}, {"KOD_ZATR", 'C', 8, 0},
                                         {"KOD_1C", 'C', 10, 0}});
    bik->appendRaw({"044525225", text::utf8ToCp866("Банк"), "", ""});
    bik->close();

    env.sDirExe = root.string() + "/";
    env.sOtchGod = "2024";
    env.iniMyOrg = IniFile(env.sDirExe + "MYORG.INI");
    env.iniKelta = IniFile(env.sDirExe + "KELTA.INI");
    env.iniFirm = IniFile(env.sDirExe + "FIRMA\\KELTA.INI");
    set = tables::PayrollTables::create(env);
    for (auto id : {tables::TableId::Spis, tables::TableId::Shop, tables::TableId::SprYder}) set->table(id).open();
    set->spisTable().cursor().goTo(static_cast<uint32_t>(staff / 2));
  }
  ~Firm() {
    set.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  Environment env;
  std::unique_ptr<tables::PayrollTables> set;
};

Firm& firm(int staff) {
  static std::map<int, std::unique_ptr<Firm>> firms;
  auto& f = firms[staff];
  if (!f) f = std::make_unique<Firm>(staff);
  return *f;
}

void BM_OpenDialog(benchmark::State& st) {
  Firm& f = firm(static_cast<int>(st.range(0)));
  ui::ScriptedUi ui;
  auto shop = dialog::makeTableLookupSource(f.set->shopTable(), dialog::shopLookupFields());
  auto spis = dialog::makeTableLookupSource(f.set->spisTable(), dialog::spisLookupFields());
  auto kinds = dialog::makeTableLookupSource(f.set->sprYderTable(), dialog::kindLookupFields());
  auto bik = dialog::makeTableLookupSource(f.set->bikTable(), dialog::bikLookupFields());
  for (auto _ : st) {
    f.set->bikTable().open();
    dialog::DialogServices s;
    s.env = &f.env;
    s.ui = &ui;
    s.sources = {shop.get(), spis.get(), kinds.get(), bik.get()};
    s.startDay = 45292;
    {
      dialog::ConditionsWindow form(s);
      form.prepare(dialog::layoutForJob(0), QStringLiteral("REVO"));
      form.show();
      QApplication::processEvents();
      form.DBLookComboSpis->showPopup();
      QApplication::processEvents();
      benchmark::DoNotOptimize(form.DBLookComboSpis->model().rowCount());
      form.DBLookComboSpis->hidePopup();
    }
    f.set->bikTable().close();
  }
  st.counters["employees"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_OpenDialog)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

namespace {
// The parts of opening, each alone: the first chunk of the employee list,
// and the employee list filtered by a surname.
void BM_EmployeeListFirstChunk(benchmark::State& st) {
  Firm& f = firm(static_cast<int>(st.range(0)));
  auto spis = dialog::makeTableLookupSource(f.set->spisTable(), dialog::spisLookupFields());
  const std::string filter = st.range(1) ? text::upper1251(text::w("морозов")) : std::string();
  for (auto _ : st) {
    auto chunk = spis->scan(0, filter, dialog::LookupModel::kChunkRows, dialog::LookupModel::kChunkScan);
    benchmark::DoNotOptimize(chunk.rows.size());
  }
}
BENCHMARK(BM_EmployeeListFirstChunk)->Args({1000, 0})->Args({100000, 0})->Args({1000, 1})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
}  // namespace

namespace {
// Baseline of the list reads: the table engine walking 1,000 records in
// index order (with and without reading a field).
void BM_IndexWalk1000(benchmark::State& st) {
  Firm& f = firm(static_cast<int>(st.range(0)));
  xbase::Cursor& c = f.set->spisTable().cursor();
  for (auto _ : st) {
    c.goTop();
    for (int i = 0; i < 1000 && !c.eof(); ++i) {
      if (st.range(1)) benchmark::DoNotOptimize(c.fieldString("SURNAME"));
      c.skip(1);
    }
  }
}
BENCHMARK(BM_IndexWalk1000)->Args({1000, 0})->Args({100000, 0})->Args({1000, 1})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
}  // namespace
