#pragma once

// The faults the storm injects, each in the way a player, the machine or another program
// brings it about, each checking on its way what a player would notice (the terminal handed
// back at a stop, the screen whole after the repaint, no stream left running while stopped).
// Each leaves the game as it found it (its rally going on, or the menu waiting), or gives the
// session up.

#include "stage.h"

namespace quorble::storm {

// Injects the fault now, into the rally or at the menu as the stage's phase says.
void inject(Stage& stage, const FaultAt& fault);

// The faults, by the way they come (fault_keys.cpp, fault_window.cpp, fault_stops.cpp,
// fault_links.cpp).
void keyFlood(Stage& stage, int variant);
void garbage(Stage& stage, int variant);
void repaintKey(Stage& stage, int variant);
void handsOff(Stage& stage, int variant);
void heldKeyAcrossStop(Stage& stage, int variant);
void shrink(Stage& stage, int variant);
void winchStorm(Stage& stage, int variant);
void ctrlZ(Stage& stage, int variant);
void toldStop(Stage& stage, int variant);
void bgThenFg(Stage& stage, int variant);
void stopFromOutside(Stage& stage, int variant);
void serverRestart(Stage& stage, int variant);
void slowLink(Stage& stage, int variant);

// Shared by the stops: from the game stopped (its job as the shell shows it) back to play.
// how: what the report calls the stop.
void typeCtrlZ(Stage& stage);
void whileStopped(Stage& stage, const std::string& how, int variant, bool toldOfIt);
void bringBack(Stage& stage, const char* after, bool smallWindow);

}  // namespace quorble::storm
