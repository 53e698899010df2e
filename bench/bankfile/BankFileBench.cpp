// The register job's bank file for a demo firm of 10,000 and 100,000
// employees, against a baseline measured in the same run: reading the bytes
// of the input tables and index files and writing the bytes of the output
// files. The bank file is made as the program makes it, from the plan that
// the check before sending computed once for the register and the file (the
// check itself is not timed here). Counters: ratio (job / baseline, elapsed time), cpu_ratio (the same
// in processor time, steadier on a loaded machine), both elapsed times, and
// the job's peak resident memory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "DemoModel.h"
#include "InstallationWriter.h"
#include "bankfile/BankFile.h"
#include "check/PaymentCheck.h"
#include "bankfile/BankJournal.h"
#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "platform/payroll/PayrollApi.h"
#include "platform/ui/ScriptedUi.h"
#include "tables/PayrollTables.h"

namespace {

namespace fs = std::filesystem;
using namespace kebank;

// Every employee is paid; the amount follows the record number.
class BenchPayroll : public payroll::PayrollApi {
 public:
  void keltaDataModCreat() override {}
  void keltaDataModDestroy() override {}
  void spisGoTo(int32_t recNo) override { rec_ = recNo; }
  void selectKodYder() override {}
  void makeListSumNYOnHalf(int32_t, int32_t, bool, int32_t) override {}
  int32_t getListSumNY() override { return rec_; }
  payroll::Money sumInHand(const std::string&) override { return (rec_ % 997 + 1) * 123456; }
  payroll::Money sumYderHalfForKod(const std::string&, int32_t, int32_t, int32_t) override { return 0; }
  std::string zRegionName(const std::string&) override { return "R"; }
  void callAskFile(const std::string&) override {}

 private:
  int32_t rec_ = 0;
};

struct Firm {
  fs::path dir;
  std::vector<fs::path> inputs;  // what the job reads
};

const Firm& firm(int employees) {
  static std::map<int, Firm> firms;
  auto it = firms.find(employees);
  if (it != firms.end()) return it->second;
  Firm f;
  f.dir = fs::temp_directory_path() / ("kebank-bench-bankfile-" + std::to_string(employees));
  if (!fs::exists(f.dir / "MYORG.INI")) {
    fs::remove_all(f.dir);
    demo::DemoOptions o;
    o.employees = employees;
    demo::writeInstallation(demo::generateInstallation(o), f.dir, {});
  }
  const fs::path year = f.dir / demo::yearDirectory(demo::DemoOptions{});
  for (const auto& e : fs::directory_iterator(year)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("SPIS", 0) == 0 || n.rfind("spis", 0) == 0 || n.rfind("EXT_SPIS", 0) == 0 || n.rfind("ext_spis", 0) == 0)
      f.inputs.push_back(e.path());
  }
  return firms.emplace(employees, std::move(f)).first->second;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of this process: on a shared machine it does not count the
// time other processes hold the processor.
double cpuSeconds() {
  timespec ts {};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Reads every input file whole and writes as many bytes as the job wrote,
// with the same flushes to disk as the job (pdv.txt and the two tables are
// written under temporary names and flushed before they are renamed).
double baseline(const Firm& f, const std::vector<fs::path>& outputs, const fs::path& scratch, double& cpu) {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpuSeconds();
  std::vector<char> buf(1 << 20);
  for (const auto& p : f.inputs) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
  }
  int i = 0;
  for (const auto& p : outputs) {
    const fs::path out = scratch / ("baseline-" + std::to_string(i++));
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    uintmax_t left = fs::file_size(p);
    while (left > 0) {
      const size_t n = std::min<uintmax_t>(left, buf.size());
      if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) break;
      left -= n;
    }
    if (p.filename() != "man.txt") ::fsync(fd);
    ::close(fd);
    fs::remove(out);
  }
  cpu = cpuSeconds() - c0;
  return seconds(std::chrono::steady_clock::now() - t0);
}

void RegisterBankFile(benchmark::State& state) {
  const Firm& f = firm(static_cast<int>(state.range(0)));
  const fs::path cwd = fs::current_path();
  Environment env;
  env.sDirExe = f.dir.string() + "/";
  env.sOtchGod = "2024";
  env.iniMyOrg = IniFile(env.sDirExe + "MYORG.INI");
  env.iniKelta = IniFile(env.sDirExe + "KELTA.INI");
  env.iniFirm = IniFile(env.sDirExe + env.iniMyOrg.readString("Firma", "sDirFirm", "") + "KELTA.INI");
  env.iniFirm.writeString("Bank", "sPathBank", env.sDirExe);
  env.iniFirm.writeInteger("Bank", "iFilBik", 0);
  auto set = tables::PayrollTables::create(env);
  set->spisTable().open();
  set->extSpisTable().open();
  BenchPayroll payroll;
  ui::ScriptedUi ui;
  ModuleContext ctx;
  ctx.env = &env;
  ctx.payroll = &payroll;
  ctx.ui = &ui;
  ctx.payrollTables = set.get();
  bankfile::BankFileOptions o;
  o.today = dayNumber(2024, 3, 5);
  const check::PaymentCheckResult checked = check::PaymentCheck(ctx, bankfile::kRegister);

  // Peak memory of the job alone: the firm's generation ran in this process.
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  double job = 0, base = 0, jobCpu = 0, baseCpu = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    ui.clear();
    // Every iteration is the month's first register: the archive, journal
    // and bank file of earlier iterations (and earlier runs over the same
    // firm) would otherwise make the repeat check read a register more each
    // time and the earlier bank file be archived before it is replaced.
    fs::remove_all(fs::path(bankfile::ArchiveDirectory(env)));
    fs::remove(fs::path(bankfile::JournalPath(env)));
    for (const auto& e : fs::directory_iterator(f.dir))
      if (e.is_regular_file() && e.path().extension() == ".DBF") fs::remove(e.path());
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    const bankfile::BankFileResult r = bankfile::MakeBankFile(ctx, bankfile::kRegister, checked.plan, o);
    const double t = seconds(std::chrono::steady_clock::now() - t0);
    jobCpu += cpuSeconds() - c0;
    if (!r.made) {
      state.SkipWithError("the bank file was not made");
      break;
    }
    const std::vector<fs::path> outputs = {f.dir / "man.txt", f.dir / "pdv.txt", f.dir / "zure.dbf",
                                           fs::path(r.targetPath)};
    double bc = 0;
    const double b = baseline(f, outputs, f.dir, bc);
    baseCpu += bc;
    state.SetIterationTime(t);
    job += t;
    base += b;
    ++runs;
  }
  long peakKb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld", &peakKb) == 1) break;
    std::fclose(f);
  }
  if (runs > 0) {
    state.counters["job_ms"] = 1000 * job / double(runs);
    state.counters["baseline_ms"] = 1000 * base / double(runs);
    state.counters["ratio"] = job / base;
    state.counters["cpu_ratio"] = jobCpu / baseCpu;
    state.counters["us_per_employee"] = 1e6 * job / double(runs) / double(state.range(0));
  }
  state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
  fs::current_path(cwd);
}

BENCHMARK(RegisterBankFile)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
