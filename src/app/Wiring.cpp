#include "app/Wiring.h"

#include "app/RealRunSteps.h"

namespace kebank::app {

void WireRunSteps([[maybe_unused]] RealRunSteps& steps) {
#ifdef KEBANK_HAVE_TABLES
  InstallTableSteps(steps);
#endif
  // The register run (report/DMBankFR: TDModBank, whose creation sets up the
  // skin, TDModRep and RunJob) connects here:
  //   steps.createReportModulesStep, steps.runJobStep, steps.freeReportModulesStep.
}

}  // namespace kebank::app
