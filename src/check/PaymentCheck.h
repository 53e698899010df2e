// The check made before a run's files leave: one walk over exactly the
// employees the run will use (SPIS.DBF through the selection the register run
// has set, in its order), computing each one's values once, as the register
// and the file will carry them (bankfile/RunPlan.h), and listing what a bank
// would reject or misroute: accounts missing, malformed or keyed for another
// bank, bad card numbers, shared accounts and personnel numbers, nothing to
// pay, missing personal data, texts cut or changed by the file's layout and
// code page, a receiving bank missing from the BIC directory, and employee
// indexes that no longer describe their table.
#pragma once

#include <string>

#include "bankfile/RunPlan.h"
#include "check/Finding.h"

namespace kebank {
struct ModuleContext;
}
namespace kebank::ui {
class Progress;
}

namespace kebank::check {

struct PaymentCheckResult {
  CheckReport report;
  bankfile::RunPlan plan;
  // The user stopped the check (Cancel on screen, Ctrl+C in batch mode):
  // the report and the plan are empty and say nothing.
  bool cancelled = false;
};

// Runs the check for the job (0, 1 or 2) over the current selection of the
// employee table; the table's position is not kept. When an index of the
// employee table is stale, the report holds only those findings and no
// employee is walked or planned: the run cannot go on. Reads the run's
// conditions from the settings; a table engine error goes to the caller.
// With ctx.ui, a progress that may be cancelled shows before the first step
// and names each step: the proof of every index, then the employees.
PaymentCheckResult PaymentCheck(ModuleContext& ctx, int job);

// The cheap look at the employee table's open indexes alone (STALE_INDEX
// findings), in the table's order of indexes. With a progress, each index
// is a step of it, and the look ends early once the user cancels.
std::vector<Finding> StaleIndexFindings(ModuleContext& ctx, ui::Progress* progress = nullptr);

}  // namespace kebank::check
