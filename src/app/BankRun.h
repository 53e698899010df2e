// The module's frame over its own parts: the payroll library, the payroll
// table set, the report variables with the skin set-up, and the run of the
// job (app/RegisterRun.h), to which it hands the conditions dialog, the
// problem list and the preview. RunBank (app/ModuleRun.h) sets the order of
// the steps and what is released after an error; BankRun does each step.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/BankMain.h"
#include "app/ModuleRun.h"
#include "common/ModuleContext.h"

namespace kebank::tables { class PayrollTables; }
namespace kebank::reportengine { class ReportVariables; }

namespace kebank::app {

class BankRun : public RunSteps {
 public:
  // ctx.env, ctx.payroll and ctx.ui must be set and outlive the run. In batch
  // mode the paths of the report's PDF and of the bank file go to `out`, one
  // line each, UTF-8.
  BankRun(ModuleContext& ctx, std::ostream& out);
  ~BankRun() override;

  // The batch exit status of the job (kExitOk, kExitError, kExitDecision);
  // kExitOk before the job has run.
  int jobStatus() const { return jobStatus_; }

  void createLibraryModule() override;
  void createTableSet() override;
  void openTables() override;
  void gotoRecord(int32_t recNo) override;
  void spisGoTo() override;
  void createReportModules() override;
  void runJob(int job) override;
  void freeReportModules() override;
  void closeTables() override;
  void releaseLibraryModule() override;

 private:
  ModuleContext& ctx_;
  std::ostream& out_;
  // The table set is not freed by the run's steps: it lives as long as the run.
  std::unique_ptr<tables::PayrollTables> tableSet_;
  // The report's global variables live as long as the report data modules.
  std::unique_ptr<reportengine::ReportVariables> vars_;
  int jobStatus_ = kExitOk;
};

// The whole module run: loads the payroll library (from sDirExe, then the
// executable's directory, UTF-8), tells it the installation, builds the
// context and runs RunBank with BankRun. Returns the job's batch exit status;
// throws the module's errors.
int RunModule(const CommandLine& cmd, Environment& env, ui::Ui& ui, int job, int32_t recNo,
              const std::string& executableDirectory, std::ostream& out);

}  // namespace kebank::app
