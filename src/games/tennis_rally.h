#pragma once

#include "shell/program.h"

namespace quorble {

// The tennis game from its start key to its end: serves and frames until either player's
// 15th miss, then the winner's message and a key.
void playTennisRally(Program& program);

}  // namespace quorble
