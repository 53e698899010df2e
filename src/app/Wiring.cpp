/*
 * Installs the table steps and the register run steps only for the parts compiled in.
 */
#include "app/Wiring.h"

#include "app/RealRunSteps.h"

namespace kebank::app {

void WireRunSteps([[maybe_unused]] RealRunSteps& steps) {
#ifdef KEBANK_HAVE_TABLES
  InstallTableSteps(steps);
#endif
#ifdef KEBANK_HAVE_REGISTER
  InstallRegisterSteps(steps);
#endif
}

}  // namespace kebank::app
