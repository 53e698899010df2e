// The check before sending on a salary register run of 10,000 and 100,000
// employees (demo firms, the stand-in payroll library): it asks the library
// and EXT_SPIS.DBF once for every employee and makes the run's plan, from
// which the register's rows and the bank file's lines are then read.
// Measured in one run, on the same firm:
//   check_ms   the check (which computes every value once)
//   rows_ms    the register's per-employee values read from the plan
// Report layout and the bank file are measured elsewhere.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "DemoModel.h"
#include "InstallationWriter.h"
#include "bankfile/BankFile.h"
#include "check/PaymentCheck.h"
#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "platform/payroll/DynamicPayrollLibrary.h"
#include "platform/report/ReportVariables.h"
#include "platform/ui/ScriptedUi.h"
#include "report/RegisterReport.h"
#include "tables/PayrollTables.h"

namespace {

namespace fs = std::filesystem;
using namespace kebank;

fs::path firmDir(int employees) {
  const fs::path dir = fs::temp_directory_path() / ("kebank-bench-check-" + std::to_string(employees));
  if (!fs::exists(dir / "MYORG.INI")) {
    fs::remove_all(dir);
    demo::DemoOptions o;
    o.employees = employees;
    demo::WriteOptions wo;
    wo.payrollLibrary = fs::path(KEBANK_BIN_DIR) / "libKe_dll.so";
    demo::writeInstallation(demo::generateInstallation(o), dir, wo);
  } else {
    // The firm is kept between runs, but the payroll library must be this
    // build's: one left by a sanitizer build cannot load into a Release one.
    fs::copy_file(fs::path(KEBANK_BIN_DIR) / "libKe_dll.so", dir / "libKe_dll.so",
                  fs::copy_options::overwrite_existing);
  }
  return dir;
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The register's per-employee values over the plan, as the report engine
// asks for them.
void registerValues(ModuleContext& ctx, reportengine::ReportVariables& vars, const bankfile::RunPlan& plan) {
  const report::EmployeeValues values(ctx, bankfile::kRegister);
  xbase::Cursor& spis = ctx.payrollTables->spisTable().cursor();
  for (const bankfile::PlannedEmployee& e : plan.employees()) {
    spis.goTo(static_cast<uint32_t>(e.recNo));
    values.set(vars, e);
  }
}

void CheckAndRows(benchmark::State& state) {
  const fs::path dir = firmDir(static_cast<int>(state.range(0)));
  const fs::path cwd = fs::current_path();
  Environment env;
  env.sDirExe = dir.string() + "/";
  env.sOtchGod = "2024";
  env.iniMyOrg = IniFile(env.sDirExe + "MYORG.INI");
  env.iniKelta = IniFile(env.sDirExe + "KELTA.INI");
  env.iniFirm = IniFile(env.sDirExe + env.iniMyOrg.readString("Firma", "sDirFirm", "") + "KELTA.INI");
  ::setenv("KEBANK_HOME", dir.c_str(), 1);
  auto library = payroll::DynamicPayrollLibrary::load({dir.string()});
  library->keltaDataModCreat();
  auto set = tables::PayrollTables::create(env);
  for (auto id : {tables::TableId::Spis, tables::TableId::ExtSpis, tables::TableId::Firma, tables::TableId::Shop,
                  tables::TableId::SprYder, tables::TableId::Ank})
    set->table(id).open();
  ui::ScriptedUi ui;
  reportengine::ReportVariables vars;
  ModuleContext ctx;
  ctx.env = &env;
  ctx.payroll = library.get();
  ctx.ui = &ui;
  ctx.vars = &vars;
  ctx.payrollTables = set.get();
  xbase::Cursor& spis = set->spisTable().cursor();
  const std::string selection = env.iniFirm.readString("Main", "sFilSpis", "");

  double check = 0, rows = 0;
  int64_t runs = 0, findings = 0;
  for (auto _ : state) {
    spis.setFilter(selection);
    auto t0 = std::chrono::steady_clock::now();
    check::PaymentCheckResult checked = check::PaymentCheck(ctx, bankfile::kRegister);
    const double checkTime = seconds(t0);
    check += checkTime;
    findings = static_cast<int64_t>(checked.report.findings.size());

    t0 = std::chrono::steady_clock::now();
    registerValues(ctx, vars, checked.plan);
    rows += seconds(t0);
    state.SetIterationTime(checkTime);
    ++runs;
  }
  if (runs > 0) {
    state.counters["check_ms"] = 1000 * check / double(runs);
    state.counters["rows_ms"] = 1000 * rows / double(runs);
    state.counters["findings"] = double(findings);
  }
  for (auto id : {tables::TableId::Spis, tables::TableId::ExtSpis, tables::TableId::Firma, tables::TableId::Shop,
                  tables::TableId::SprYder, tables::TableId::Ank})
    set->table(id).close();
  library->keltaDataModDestroy();
  fs::current_path(cwd);
}

BENCHMARK(CheckAndRows)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
