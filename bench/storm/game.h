#pragma once

// One game of the storm, from the menu to the menu again: the faults planned at the menu, the
// way into the game, its rally with its faults, what is armed for its end, and the checks a
// player would make once it is over (its pace, its score and table, the menu drawn whole, no
// stream left, the process flat).

#include "plan.h"
#include "stage.h"

namespace quorble::storm {

void playGame(Stage& stage, int index, const GamePlan& plan);

// At the menu: waits there a while (for the sound to be let go) and looks at the process.
void restAtTheMenu(Stage& stage);

}  // namespace quorble::storm
