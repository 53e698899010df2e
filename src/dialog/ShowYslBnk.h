// ShowYslBnk: the conditions dialog of a job over the module's payroll table
// set (the four lookups on SHOP.DBF, SPIS.DBF, SPR_YDER.DBF and BIK.DBF) and
// its payroll library, titled "REVO". BIK.DBF is opened before the dialog and
// closed after it. True when the user confirmed with OK; in batch mode the
// dialog is confirmed as loaded, with no window.
#pragma once

namespace kebank {
struct ModuleContext;
}

namespace kebank::dialog {

bool ShowYslBnk(ModuleContext& ctx, int job);

}  // namespace kebank::dialog
