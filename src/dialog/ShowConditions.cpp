// The conditions dialog over the module's tables and payroll library.
#include "dialog/ShowConditions.h"

#include <QString>

#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "dialog/ConditionsWindow.h"
#include "dialog/ContextHelp.h"
#include "dialog/LookupSource.h"
#include "platform/payroll/PayrollApi.h"
#include "tables/PayrollTables.h"

namespace kebank::dialog {

// Fills DialogServices from the context, builds the lookups only when the payroll table set
// exists, then passes the job's layout flags to the dialog overload.
bool ShowConditions(ModuleContext& ctx, int job, std::optional<ConditionFields>* kept) {
  DialogServices s;
  s.env = ctx.env;
  s.ui = ctx.ui;
  s.startDay = ctx.env->clock.today();
  s.employeeNote = ctx.callerNote;

  // s.sources holds raw pointers into these owners, so they must stay alive until the dialog call
  // below returns.
  std::unique_ptr<LookupSource> shop, spis, kinds, bik;
  if (ctx.payrollTables) {
    tables::PayrollTables& dm = *ctx.payrollTables;
    shop = makeTableLookupSource(dm.shopTable(), shopLookupFields());
    spis = makeTableLookupSource(dm.spisTable(), spisLookupFields());
    kinds = makeTableLookupSource(dm.sprYderTable(), kindLookupFields());
    bik = makeTableLookupSource(dm.bikTable(), bikLookupFields());
    s.sources = {shop.get(), spis.get(), kinds.get(), bik.get()};
    s.openBik = [&dm] { dm.bikTable().open(); };
    s.closeBik = [&dm] {
      // Closes only an active table, so calling it after a failed open or a second time does
      // nothing.
      if (dm.bikTable().active()) dm.bikTable().close();
    };
    // Without a payroll library viewGroupYd stays empty.
    if (ctx.payroll) {
      s.viewGroupYd = [&ctx, &dm](ConditionsModel& m) { m.chooseKindsInLibrary(*ctx.payroll, dm.sprYderTable()); };
    }
  }

  // Help of the dialog: the HTML route stays off; the standard route is our
  // help window.
  static const bool bound = (htmlHelp().bind(), true);  // once per process, as at start-up
  (void)bound;
  // The directory is set on every call, while the standard help is installed only when none is set
  // yet.
  contextHelp().dirExe = ctx.env->sDirExe;
  if (!contextHelp().standardHelp) installStandardHelp();

  const Layout l = layoutForJob(job);
  return ShowConditions(s, l.showReestr, l.showPPor, l.showKodFirm, l.showMesBik, l.showFileName, l.showSbB,
                        l.showSums, l.showKodFil, QStringLiteral("REVO"), kept);
}

}  // namespace kebank::dialog
