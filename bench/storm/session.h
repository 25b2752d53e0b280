#pragma once

// One session of the storm: a real interactive bash on a pty of its own (a terminal that knows
// the keyboard protocol, or one that does not), the game started from it as its job, its games
// one after the other, and its end as planned: C or F8 at the menu (the shell's terminal then
// exactly as before, and the line on stderr about any score not kept), or the terminal hung up
// in a rally or at the menu (the game then gone).

#include "stage.h"

namespace quorble::storm {

void runSession(Storm& storm, int index);

}  // namespace quorble::storm
