// Connects the steps of the module run to the parts of the module that are
// built into this program.
#pragma once

namespace kebank::app {

class RealRunSteps;

// Table set steps from tables/DMSpis when it is built in; the register run
// steps (TDModBank with the skin set-up, TDModRep, RunJob) once the register
// run is built in. A step left unwired ends the run with an error naming the
// missing part.
void WireRunSteps(RealRunSteps& steps);

}  // namespace kebank::app
