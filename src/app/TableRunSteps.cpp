// The table-set steps of the module run, over tables/DMSpis.
#include <memory>

#include "app/RealRunSteps.h"
#include "tables/DMSpis.h"

namespace kebank::app {
namespace {

using tables::TableId;

// The six tables that the run opens at start and closes at the end, in order.
constexpr TableId kRunTables[] = {TableId::Spis, TableId::ExtSpis, TableId::Firma,
                                  TableId::Shop, TableId::SprYder, TableId::Ank};

}  // namespace

void InstallTableSteps(RealRunSteps& steps) {
  // The table set is not freed by the run: it lives until the process ends.
  auto owned = std::make_shared<std::unique_ptr<tables::TDModSpis>>();
  steps.createTableSetStep = [owned](ModuleContext& ctx) {
    *owned = tables::TDModSpis::create(*ctx.env);
    ctx.dmSpis = owned->get();
  };
  steps.openTablesStep = [](ModuleContext& ctx) {
    for (TableId id : kRunTables) ctx.dmSpis->table(id).open();
  };
  steps.gotoRecordStep = [](ModuleContext& ctx, int32_t recNo) {
    ctx.dmSpis->apTSpis().cursor().goTo(static_cast<uint32_t>(recNo));
  };
  steps.currentRecordStep = [](ModuleContext& ctx) {
    return static_cast<int32_t>(ctx.dmSpis->apTSpis().cursor().recNo());
  };
  steps.closeTablesStep = [](ModuleContext& ctx) {
    for (TableId id : kRunTables) ctx.dmSpis->table(id).close();
  };
}

}  // namespace kebank::app
