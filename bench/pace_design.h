#pragma once

// A rally frame's period by the game's design, as the pace rows and the fault storm hold the
// game's frames against it: each game's own frame delay per level, from the games' table.

#include "games/game_entries.h"
#include "games/levels.h"

namespace quorble::bench {

// The level's factor of speedCount in delayBase (1 for the one speed).
float speedFactorOf(Level level);

// The passes a frame's delay grows by at a level for each unit of speedCount.
double passesPerSpeedCount(const GameEntry& game, Level level);

// A frame's delay by the game's rule at a level, in ms: its passes, each 1 s / (40 x speedCount).
double designMs(const GameEntry& game, double speedCount, Level level);

}  // namespace quorble::bench
