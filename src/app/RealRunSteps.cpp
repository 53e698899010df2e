/*
 * Forwards each step either to the payroll library or to a filled function object. Unfilled steps
 * throw a KeBankError naming the missing part, except the free step.
 */
#include "app/RealRunSteps.h"

#include "platform/os/Errors.h"
#include "platform/payroll/PayrollApi.h"
#include "platform/text/CodePage.h"

namespace kebank::app {
namespace {

// Returns the step itself, so the caller invokes it only after the check that it is filled.
template <class F>
const F& wired(const F& step, const char* what) {
  if (!step) throw KeBankError(text::w("В программу не встроена часть модуля: ") + text::w(what));
  return step;
}

}  // namespace

RealRunSteps::~RealRunSteps() = default;

void RealRunSteps::createLibraryModule() { ctx_.payroll->keltaDataModCreat(); }

void RealRunSteps::createTableSet() { wired(createTableSetStep, "набор таблиц зарплаты")(ctx_); }

void RealRunSteps::openTables() { wired(openTablesStep, "набор таблиц зарплаты")(ctx_); }

void RealRunSteps::gotoRecord(int32_t recNo) { wired(gotoRecordStep, "набор таблиц зарплаты")(ctx_, recNo); }

void RealRunSteps::spisGoTo() {
  // The employee table's current record number, from the table set, is what the library positions
  // on.
  ctx_.payroll->spisGoTo(wired(currentRecordStep, "набор таблиц зарплаты")(ctx_));
}

void RealRunSteps::createReportModules() { wired(createReportModulesStep, "реестр и отчёты")(ctx_); }

void RealRunSteps::runJob(int job) {
  // ctx_.job is set before the step runs, so code reached from the job sees it.
  ctx_.job = job;
  jobStatus_ = wired(runJobStep, "реестр и отчёты")(ctx_, job);
}

void RealRunSteps::freeReportModules() {
  // An unfilled free step is skipped rather than thrown, so it cannot replace an error from runJob
  // while RunBank is releasing.
  if (freeReportModulesStep) freeReportModulesStep(ctx_);
}

void RealRunSteps::closeTables() { wired(closeTablesStep, "набор таблиц зарплаты")(ctx_); }

void RealRunSteps::releaseLibraryModule() { ctx_.payroll->keltaDataModDestroy(); }

}  // namespace kebank::app
