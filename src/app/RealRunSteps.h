// The steps of the module run over the real parts: the payroll library, the
// payroll table set and the register run. Each step that belongs to another
// part of the module is a function object that the program entry fills when
// that part is built into the program; a step that is not filled ends the
// run with an error saying so, rather than pretending to have done its work.
#pragma once

#include <functional>
#include <memory>

#include "app/ModuleRun.h"
#include "common/ModuleContext.h"

namespace kebank::app {

class RealRunSteps : public RunSteps {
 public:
  // ctx.env and ctx.payroll must be set; ctx.ui for the register run.
  explicit RealRunSteps(ModuleContext& ctx) : ctx_(ctx) {}
  ~RealRunSteps() override;

  // Payroll table set (tables/DMSpis): steps 2, 3, 4 and 9, and the current
  // record number of the employee table for step 5.
  std::function<void(ModuleContext&)> createTableSetStep;
  std::function<void(ModuleContext&)> openTablesStep;
  std::function<void(ModuleContext&, int32_t recNo)> gotoRecordStep;
  std::function<int32_t(ModuleContext&)> currentRecordStep;
  std::function<void(ModuleContext&)> closeTablesStep;
  // Register data modules (report/DMBankFR): steps 6, 7 and 8. runJobStep
  // returns the batch exit status: 0 when the run did what was asked.
  std::function<void(ModuleContext&)> createReportModulesStep;
  std::function<int(ModuleContext&, int job)> runJobStep;
  std::function<void(ModuleContext&)> freeReportModulesStep;

  // What runJobStep returned; 0 before the job runs.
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
  int jobStatus_ = 0;
};

// Fills the table-set steps from tables/DMSpis (defined only when the table
// set is built into the program: KEBANK_HAVE_TABLES).
void InstallTableSteps(RealRunSteps& steps);

// Fills the register-run steps from report/DMBankFR, the conditions dialog
// and the bank file (defined only when they are built in: KEBANK_HAVE_REGISTER).
void InstallRegisterSteps(RealRunSteps& steps);

}  // namespace kebank::app
