#pragma once

// A rally frame's period by the game's design, as the pace rows and the fault storm hold the
// game's frames against it.

#include "games/levels.h"

namespace quorble::bench {

// A game's frame by design: delayBase times perBase, less `less` passes, each pass
// 1 s / (40 x speedCount).
struct PaceDesign {
  const char* name;
  double perBase;
  double less;
};
extern const PaceDesign kSquashPace;
extern const PaceDesign kTennisPace;

// The level's factor of speedCount in delayBase (1 for the one speed).
float speedFactorOf(Level level);

// A frame's delay by the game's rule at a level's speed factor, in ms.
double designMs(const PaceDesign& game, double speedCount, double levelFactor);

}  // namespace quorble::bench
