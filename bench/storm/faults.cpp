/*
 * Runs a planned fault through a table indexed by the fault's enum value, and keeps the output
 * written meanwhile out of the pace measurement.
 */
#include "faults.h"

namespace quorble::storm {

namespace {

using Injector = void (*)(Stage&, int variant);

// Each fault's injector, in the order of Fault.
constexpr Injector kInjectors[kFaultKinds] = {
    keyFlood, garbage,  repaintKey,        shrink,          winchStorm,
    ctrlZ,    toldStop, bgThenFg,          stopFromOutside, serverRestart,
    slowLink, handsOff, heldKeyAcrossStop,
};

}  // namespace

void inject(Stage& stage, const FaultAt& at) {
  stage.pace.disturbed(stage.term.output().size());
  kInjectors[static_cast<int>(at.fault)](stage, at.variant);
  // An injector may end the game or leave the rally, and then no new stretch opens.
  if (stage.phase == Phase::rally && !stage.over()) {
    stage.pace.leftAlone(stage.term.output().size());
  }
}

}  // namespace quorble::storm
