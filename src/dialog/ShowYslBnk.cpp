// The conditions dialog over the module's tables and payroll library.
#include "dialog/ShowYslBnk.h"

#include <QString>

#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "dialog/FormYslBnk.h"
#include "dialog/KeHelp.h"
#include "dialog/LookupSource.h"
#include "platform/payroll/PayrollApi.h"
#include "tables/DMSpis.h"

namespace kebank::dialog {

bool ShowYslBnk(ModuleContext& ctx, int job, std::optional<YslFields>* kept) {
  DialogServices s;
  s.env = ctx.env;
  s.ui = ctx.ui;
  s.startDay = ctx.env->clock.today();
  s.employeeNote = ctx.callerNote;

  std::unique_ptr<LookupSource> shop, spis, kinds, bik;
  if (ctx.dmSpis) {
    tables::TDModSpis& dm = *ctx.dmSpis;
    shop = makeTableLookupSource(dm.apTShop(), shopLookupFields());
    spis = makeTableLookupSource(dm.apTSpis(), spisLookupFields());
    kinds = makeTableLookupSource(dm.apTSprYder(), kindLookupFields());
    bik = makeTableLookupSource(dm.apTBik(), bikLookupFields());
    s.sources = {shop.get(), spis.get(), kinds.get(), bik.get()};
    s.openBik = [&dm] { dm.apTBik().open(); };
    s.closeBik = [&dm] {
      if (dm.apTBik().active()) dm.apTBik().close();
    };
    if (ctx.payroll) {
      s.viewGroupYd = [&ctx, &dm](YslReest& m) { m.bitBtnViewGroupYdClick(*ctx.payroll, dm.apTSprYder()); };
    }
  }

  // Help of the dialog: the HTML route stays off; the standard route is our
  // help window.
  static const bool bound = (htmlHelp().bind(), true);  // once per process, as at start-up
  (void)bound;
  keHelp().dirExe = ctx.env->sDirExe;
  if (!keHelp().standardHelp) installStandardHelp();

  const Layout l = layoutForJob(job);
  return ExecFormYslBnk(s, l.showReestr, l.showPPor, l.showKodFirm, l.showMesBik, l.showFileName, l.showSbB,
                        l.showSums, l.showKodFil, QStringLiteral("REVO"), kept);
}

}  // namespace kebank::dialog
