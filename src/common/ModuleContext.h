// Everything that the module shares across its parts for one run: the start-up
// environment (directories, settings files, formats), the payroll library,
// the user interface, the payroll table set and the current list of sums.
// There are no globals: this object is created by the program entry and passed
// down; tests build their own over a temporary directory.
#pragma once

#include <cstdint>
#include <string>

namespace kebank {

struct Environment;
namespace ui { class Ui; }
namespace payroll { class PayrollApi; }
namespace tables { class PayrollTables; }
namespace reportengine { class ReportVariables; }

struct ModuleContext {
  Environment* env = nullptr;               // common/Environment.h
  payroll::PayrollApi* payroll = nullptr;   // platform/payroll/PayrollApi.h
  ui::Ui* ui = nullptr;                     // platform/ui/Ui.h
  tables::PayrollTables* payrollTables = nullptr;      // tables/PayrollTables.h
  reportengine::ReportVariables* vars = nullptr;  // platform/report: the report's global variables
  int32_t currentListSum = 0;               // handle from GetListSumNY, per employee
  std::string pdfPath;                      // --pdf: where batch mode writes the report (UTF-8; empty: default)
  // Batch mode's answers to the check before sending: --check (the check
  // alone), --strict (findings stop the run), --exclude-problems.
  bool checkOnly = false;
  bool strictCheck = false;
  bool excludeProblems = false;
  // On screen, the caller's record number that the employee table does not
  // hold, in words for the user (Windows-1251); the dialog says it under its
  // employee lookup. Empty when the caller's employee was found.
  std::string callerNote;
};

}  // namespace kebank
