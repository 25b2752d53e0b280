#pragma once

#include "shell/program.h"

namespace quorble {

// The squash game from its start key to its end: serves and frames until the 15th miss, then
// the game-over message and a key.
void playSquashRally(Program& program);

}  // namespace quorble
