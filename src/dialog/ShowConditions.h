// ShowConditions: the conditions dialog of a job over the module's payroll table
// set (the four lookups on SHOP.DBF, SPIS.DBF, SPR_YDER.DBF and BIK.DBF) and
// its payroll library, titled "REVO". BIK.DBF is opened before the dialog and
// closed after it. True when the user confirmed with OK; in batch mode the
// dialog is confirmed as loaded, with no window. With kept, the dialog opens
// again as the user left it at the run's earlier OK, and keeps what is
// confirmed now for the next time. The caller's employee that could not be
// found (ModuleContext::callerNote) is said under the employee lookup.
#pragma once

#include <optional>

#include "dialog/ConditionsModel.h"

namespace kebank {
struct ModuleContext;
}

namespace kebank::dialog {

bool ShowConditions(ModuleContext& ctx, int job, std::optional<ConditionFields>* kept = nullptr);

}  // namespace kebank::dialog
