/*
 * Runs the steps with every error held in an exception_ptr, so releaseLibraryModule runs on each
 * path before that error is rethrown.
 */
#include "app/ModuleRun.h"

#include <exception>

namespace kebank::app {

void RunBank(int32_t recNo, int job, RunSteps& steps) {
  std::exception_ptr error;
  try {
    steps.createLibraryModule();
    steps.createTableSet();
    steps.openTables();
    if (recNo != 0) steps.gotoRecord(recNo);
    steps.spisGoTo();
    steps.createReportModules();
    try {
      steps.runJob(job);
    } catch (...) {
      steps.freeReportModules();
      throw;
    }
    steps.freeReportModules();
    steps.closeTables();
  } catch (...) {
    error = std::current_exception();
  }
  steps.releaseLibraryModule();
  if (error) std::rethrow_exception(error);
}

}  // namespace kebank::app
