// The module run (BankMain's RunBank): library data module, payroll tables,
// the caller's employee, report data modules, the run of the job, and the
// release in a fixed order that holds whatever happens on the way.
#pragma once

#include <cstdint>

namespace kebank::app {

// One virtual per step of the run, so that the frame's order and its release
// rules are one piece of code, and tests can record what happens.
class RunSteps {
 public:
  virtual ~RunSteps() = default;
  virtual void createLibraryModule() = 0;       // 1. KeltaDataModCreat
  virtual void createTableSet() = 0;            // 2. PayrollTables (its creation handler sets the directories)
  virtual void openTables() = 0;                // 3. SPIS, EXT_SPIS, FIRMA, SHOP, SPR_YDER, ANK
  virtual void gotoRecord(int32_t recNo) = 0;   // 4. only when the record number is not 0
  virtual void spisGoTo() = 0;                  // 5. SpisGoTo with the employee table's current record
  virtual void createReportModules() = 0;       // 6. the skin set-up, then the report variables
  virtual void runJob(int job) = 0;             // 7. the run of the job (RunRegister)
  virtual void freeReportModules() = 0;         // 8. the report variables freed
  virtual void closeTables() = 0;               // 9. the six tables, in the order of step 3
  virtual void releaseLibraryModule() = 0;      // 10. KeltaDataModDestroy
};

// RunBank: steps 1 to 10 in order. An error in steps 1 to 6 skips to step 10
// (data modules already created are not freed); an error in step 7 runs step
// 8, skips step 9 and runs step 10. The error then leaves RunBank. An error
// in a release step replaces the one being handled, and step 10 still runs.
void RunBank(int32_t recNo, int job, RunSteps& steps);

}  // namespace kebank::app
