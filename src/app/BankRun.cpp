#include "app/BankRun.h"

#include <ostream>

#include "app/CheckOutput.h"
#include "app/RegisterRun.h"
#include "bankfile/BankFile.h"
#include "common/Environment.h"
#include "common/IniFile.h"
#include "common/RunAndWait.h"
#include "common/skin/SkinPlus.h"
#include "dialog/ProblemList.h"
#include "dialog/ShowConditions.h"
#include "platform/os/Errors.h"
#include "platform/os/Process.h"
#include "platform/payroll/DynamicPayrollLibrary.h"
#include "platform/report/ReportVariables.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"
#include "report/Preview.h"
#include "tables/PayrollTables.h"

namespace kebank::app {
namespace {

using tables::TableId;

// The six tables that the run opens at start and closes at the end, in order.
constexpr TableId kRunTables[] = {TableId::Spis, TableId::ExtSpis, TableId::Firma,
                                  TableId::Shop, TableId::SprYder, TableId::Ank};

}  // namespace

BankRun::BankRun(ModuleContext& ctx, std::ostream& out) : ctx_(ctx), out_(out) {}

BankRun::~BankRun() {
  // The context must not point at what this run owned.
  if (ctx_.payrollTables == tableSet_.get()) ctx_.payrollTables = nullptr;
  if (ctx_.vars == vars_.get()) ctx_.vars = nullptr;
}

void BankRun::createLibraryModule() { ctx_.payroll->keltaDataModCreat(); }

void BankRun::createTableSet() {
  tableSet_ = tables::PayrollTables::create(*ctx_.env);
  ctx_.payrollTables = tableSet_.get();
}

void BankRun::openTables() {
  for (TableId id : kRunTables) tableSet_->table(id).open();
}

void BankRun::gotoRecord(int32_t recNo) {
  xbase::Cursor& spis = tableSet_->spisTable().cursor();
  const uint32_t size = spis.recCount();
  if (recNo >= 1 && static_cast<uint32_t>(recNo) <= size) {
    spis.goTo(static_cast<uint32_t>(recNo));
    return;
  }
  // A number outside the table names nobody: a script is told to correct
  // it; on screen the dialog opens with no employee and says why.
  const std::string number = std::to_string(recNo), records = std::to_string(size);
  if (ctx_.ui->isBatch())
    throw UsageError(text::w("Номер записи сотрудника ") + number +
                     text::w(" вне таблицы сотрудников SPIS.DBF (записей в ней: ") + records + ")" +
                     (size == 0 ? text::w(": таблица пуста.") : text::w(". Укажите номер от 1 до ") + records + "."));
  ctx_.callerNote = text::w("Сотрудник не выбран: номер записи ") + number +
                    text::w(" вне таблицы сотрудников (записей в ней: ") + records + ").";
  spis.goTo(0);  // past the end: no employee is current
}

void BankRun::spisGoTo() {
  ctx_.payroll->spisGoTo(static_cast<int32_t>(tableSet_->spisTable().cursor().recNo()));
}

void BankRun::createReportModules() {
  // Skins are for windows: a batch run loads none (and writes no skin
  // setting); a damaged skin file gives the default look and one warning.
  if (!ctx_.ui->isBatch()) {
    const std::string warning = skin::SetupSkin(*ctx_.env);
    if (!warning.empty()) ctx_.ui->messageDlg(warning, ui::MsgType::Warning, ui::mbOK, 0);
  }
  vars_ = std::make_unique<reportengine::ReportVariables>();
  ctx_.vars = vars_.get();
}

void BankRun::runJob(int job) {
  ModuleContext& ctx = ctx_;
  RegisterRunServices services;
  // Going back from the check opens the conditions as the user left them.
  std::optional<dialog::ConditionFields> conditions;
  services.showConditions = [&ctx, &conditions](int j) { return dialog::ShowConditions(ctx, j, &conditions); };
  services.showProblems = [this, &ctx, job](const check::CheckReport& r) {
    if (ctx.ui->isBatch()) return BatchProblemChoice(ctx, r, out_);
    return dialog::ShowProblemList(r, CheckHeading(ctx, job));
  };
  services.preview = [&ctx](reportengine::IncrementalReport& prepared) {
    report::PreviewInputs in;
    in.records = ctx.vars->get("RecCount").rawNumber();
    in.sDirExe = ctx.env->sDirExe;
    in.ui = ctx.ui;
    in.readFRView = [&ctx] { return ctx.env->iniFirm.readBool("Main", "bFRView", true); };
    in.runAndWait = [&ctx](const std::string& commandLine, const std::string& directory) {
      return RunAndWait(*ctx.env, *ctx.ui, commandLine, directory, 1);
    };
    report::PreviewReport(in, prepared);
  };
  services.pdfPath = text::utf8ToCp1251(ctx.pdfPath);
  services.batchOut = ctx.ui->isBatch() ? &out_ : nullptr;
  services.checkOnly = ctx.checkOnly;
  jobStatus_ = RunRegister(ctx, job, services).exitStatus();
}

void BankRun::freeReportModules() {
  ctx_.vars = nullptr;
  vars_.reset();
}

void BankRun::closeTables() {
  for (TableId id : kRunTables) tableSet_->table(id).close();
}

void BankRun::releaseLibraryModule() { ctx_.payroll->keltaDataModDestroy(); }

int RunModule(const CommandLine& cmd, Environment& env, ui::Ui& ui, int job, int32_t recNo,
              const std::string& executableDirectory, std::ostream& out) {
  // The library as the system loader would bind it at start: first from the
  // program directory, then from beside the executable.
  std::string programDir = text::cp1251ToUtf8(env.sDirExe);
  // The library serves this installation wherever its file lies (one beside
  // the executable serves a --home elsewhere): it is told the directory.
  os::setEnvironmentVariable(kPayrollHomeVariable, programDir);
  auto library = payroll::DynamicPayrollLibrary::load({programDir, executableDirectory});
  // Which file computes the money is said in batch mode, where nobody sees
  // the installation: one line on standard error.
  if (ui.isBatch())
    ui.message(text::utf8ToCp1251(library->filePath()), text::w("Библиотека расчёта зарплаты"));
  // A library that ends the process itself is told as every error is.
  library->setExitReporter([&ui](const std::string& message) { ui.messageDlg(message, ui::MsgType::Error, ui::mbOK, 0); });

  ModuleContext ctx;
  ctx.env = &env;
  ctx.payroll = library.get();
  ctx.ui = &ui;
  ctx.pdfPath = cmd.pdf;
  ctx.checkOnly = cmd.batch && cmd.checkOnly;
  ctx.strictCheck = cmd.batch && cmd.strict;
  ctx.excludeProblems = cmd.batch && cmd.excludeProblems;
  BankRun run(ctx, out);
  RunBank(recNo, job, run);
  return run.jobStatus();
}

}  // namespace kebank::app
