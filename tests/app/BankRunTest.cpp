// The module run composed over the real parts: the payroll library bound and
// released around whatever happens, the table steps on a real installation,
// and the skin set-up of the report data modules.
#include "app/BankRun.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "../common/TempDir.h"
#include "app/Startup.h"
#include "platform/os/Errors.h"
#include "common/skin/SkinPlus.h"
#include "platform/payroll/DynamicPayrollLibrary.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/xbase/Cursor.h"
#include "tables/PayrollTables.h"

using namespace kebank;
using namespace kebank::app;
using test::TempDir;
namespace fs = std::filesystem;

namespace {

// What the probe library has been called with so far; clears its record.
std::string probeLog() {
  void* h = ::dlopen((std::string(APP_ABI_PROBE_DIR) + "/libKe_dll.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return "(not loaded)";
  std::string out = reinterpret_cast<const char* (*)()>(::dlsym(h, "AbiProbeLog"))();
  reinterpret_cast<void (*)()>(::dlsym(h, "AbiProbeClear"))();
  ::dlclose(h);
  return out;
}

// The table set makes the program directory current; each test leaves the
// process where it found it.
struct KeepCurrentDirectory {
  fs::path saved = fs::current_path();
  ~KeepCurrentDirectory() { fs::current_path(saved); }
};

// The scripted interface, but on screen.
class ScreenUi : public ui::ScriptedUi {
 public:
  bool isBatch() const override { return false; }
};

void makeDemo(const fs::path& dir) {
  const std::string cmd = std::string(KEBANK_BIN_DIR) + "/kebank-demo '" + dir.string() + "' --employees 6 >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

TEST(RunModule, MissingPayrollLibraryIsAClearError) {
  TempDir home, exeDir;
  Environment env = StartUp(home.path().string());
  ui::ScriptedUi ui;
  std::ostringstream out;
  try {
    RunModule(CommandLine{}, env, ui, 0, 1, exeDir.path().string(), out);
    FAIL() << "ran without the library";
  } catch (const payroll::PayrollLibraryError& e) {
    EXPECT_NE(std::string(e.what()).find("libKe_dll.so"), std::string::npos);
  }
}

TEST(RunModule, ReleasesTheLibraryWhenTheTablesCannotBeOpened) {
  // The probe library stands beside the "executable"; the program directory
  // holds the firm's work directory but no payroll tables, so opening them
  // fails, and step 10 still releases the library's data module.
  TempDir home;
  KeepCurrentDirectory keep;
  fs::create_directories(home / "work");
  Environment env = StartUp(home.path().string());
  ui::ScriptedUi ui;
  std::ostringstream out;
  try {
    RunModule(CommandLine{}, env, ui, 0, 1, APP_ABI_PROBE_DIR, out);
    FAIL() << "ran without the payroll tables";
  } catch (const std::exception& e) {
    EXPECT_NE(text::cp1251ToUtf8(e.what()).find("SPIS"), std::string::npos) << e.what();
  }
  EXPECT_EQ(probeLog(), "KeltaDataModCreat\nKeltaDataModDestroy\n");
  EXPECT_EQ(out.str(), "");
  // The run names the file it loaded, and tells the library its installation.
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(ui.shown()[0].caption, text::w("Библиотека расчёта зарплаты"));
  EXPECT_NE(ui.shown()[0].text.find(std::string(APP_ABI_PROBE_DIR) + "/libKe_dll.so"), std::string::npos);
  ASSERT_NE(std::getenv(kPayrollHomeVariable), nullptr);
  EXPECT_EQ(std::string(std::getenv(kPayrollHomeVariable)), text::cp1251ToUtf8(env.sDirExe));
}

namespace {

// BankRun with its job replaced by a look at what the run has set up.
class ObservedRun : public BankRun {
 public:
  using BankRun::BankRun;
  ModuleContext* ctx = nullptr;
  bool tablesOpen = false, varsSet = false, ran = false, employeeCurrent = false;
  void runJob(int) override {
    ran = true;
    tablesOpen = ctx->payrollTables->spisTable().active() && ctx->payrollTables->ankTable().active();
    varsSet = ctx->vars != nullptr;
    employeeCurrent = !ctx->payrollTables->spisTable().cursor().eof();
  }
};

}  // namespace

TEST(BankRun, TableStepsGiveTheLibraryTheCallersEmployeeAndCloseWhatTheyOpened) {
  TempDir home;
  KeepCurrentDirectory keep;
  makeDemo(home.path());
  Environment env = StartUp(home.path().string());
  auto library = payroll::DynamicPayrollLibrary::load({APP_ABI_PROBE_DIR});
  probeLog();
  ui::ScriptedUi ui;
  ModuleContext ctx;
  ctx.env = &env;
  ctx.payroll = library.get();
  ctx.ui = &ui;
  std::ostringstream out;
  {
    ObservedRun run(ctx, out);
    run.ctx = &ctx;
    RunBank(4, 1, run);
    EXPECT_TRUE(run.tablesOpen);
    EXPECT_TRUE(run.varsSet);
    EXPECT_EQ(probeLog(), "KeltaDataModCreat\nSpisGoTo 4\nKeltaDataModDestroy\n");
    // Released in the frame's order: report data modules, then the tables.
    EXPECT_EQ(ctx.vars, nullptr);
    ASSERT_NE(ctx.payrollTables, nullptr);
    EXPECT_FALSE(ctx.payrollTables->spisTable().active());
    EXPECT_FALSE(ctx.payrollTables->ankTable().active());
    EXPECT_EQ(run.jobStatus(), kExitOk);
  }
  EXPECT_EQ(ctx.payrollTables, nullptr);  // the context does not outlive what it pointed at
}

TEST(BankRun, SkinIsSetUpOnScreenOnlyAndADamagedOneIsOneWarning) {
  for (const bool screen : {true, false}) {
    SCOPED_TRACE(screen ? "on screen" : "batch");
    TempDir home;
    fs::create_directories(home / "Skins");
    test::writeFile(home / "Skins" / "Gamma2.asz", "not a skin");
    Environment env = StartUp(home.path().string());
    ScreenUi screenUi;
    ui::ScriptedUi batchUi;
    ui::ScriptedUi& ui = screen ? screenUi : batchUi;
    ModuleContext ctx;
    ctx.env = &env;
    ctx.ui = &ui;
    std::ostringstream out;
    BankRun run(ctx, out);
    run.createReportModules();
    EXPECT_NE(ctx.vars, nullptr);
    if (screen) {
      ASSERT_EQ(ui.shown().size(), 1u);
      EXPECT_EQ(ui.shown()[0].type, ui::MsgType::Warning);
      EXPECT_NE(ui.shown()[0].text.find("Gamma2.asz"), std::string::npos) << ui.shown()[0].text;
    } else {
      EXPECT_TRUE(ui.shown().empty());
      EXPECT_FALSE(fs::exists(home / "KELTA.INI"));  // no skin setting written
    }
    run.freeReportModules();
    EXPECT_EQ(ctx.vars, nullptr);
    skin::ResetSkin();
  }
}

// A caller's record number outside the employee table names nobody: in
// batch mode the run stops before its job as a usage error naming the number
// and the table's size; on screen the job runs with no employee current and
// the reason kept for the dialog.
TEST(BankRun, CallersRecordOutsideTheEmployeeTable) {
  TempDir home;
  KeepCurrentDirectory keep;
  makeDemo(home.path());
  const uint32_t records =
      xbase::Cursor::open((home / "FIRMA/work/YEAR2024/SPIS.DBF").string(), xbase::OpenMode::ReadOnly)->recCount();
  auto library = payroll::DynamicPayrollLibrary::load({APP_ABI_PROBE_DIR});
  for (const int32_t recNo : {-5, static_cast<int32_t>(records) + 1}) {
    for (const bool screen : {true, false}) {
      SCOPED_TRACE(std::to_string(recNo) + (screen ? " on screen" : " batch"));
      Environment env = StartUp(home.path().string());
      ScreenUi screenUi;
      ui::ScriptedUi batchUi;
      ModuleContext ctx;
      ctx.env = &env;
      ctx.payroll = library.get();
      ctx.ui = screen ? static_cast<ui::Ui*>(&screenUi) : &batchUi;
      std::ostringstream out;
      ObservedRun run(ctx, out);
      run.ctx = &ctx;
      probeLog();
      const std::string reason = text::w("номер записи ") + std::to_string(recNo) +
                                 text::w(" вне таблицы сотрудников");
      if (screen) {
        RunBank(recNo, 0, run);
        EXPECT_TRUE(run.ran);
        EXPECT_FALSE(run.employeeCurrent);
        EXPECT_EQ(ctx.callerNote.rfind(text::w("Сотрудник не выбран: ") + reason, 0), 0u)
            << text::cp1251ToUtf8(ctx.callerNote);
        EXPECT_NE(ctx.callerNote.find(text::w("записей в ней: ") + std::to_string(records)), std::string::npos);
      } else {
        try {
          RunBank(recNo, 0, run);
          ADD_FAILURE() << "ran for a record the table does not hold";
        } catch (const UsageError& e) {
          const std::string text = e.what();
          EXPECT_NE(text.find(text::w("Номер записи сотрудника ") + std::to_string(recNo)), std::string::npos);
          EXPECT_NE(text.find(text::w("записей в ней: ") + std::to_string(records)), std::string::npos);
        }
        EXPECT_FALSE(run.ran);
        EXPECT_TRUE(ctx.callerNote.empty());
        EXPECT_EQ(probeLog(), "KeltaDataModCreat\nKeltaDataModDestroy\n");
      }
    }
  }
}
