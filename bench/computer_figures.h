#pragma once

// The computer's tennis in figures: what a frame's decision costs it, in this process.

#include <cstdint>

#include "games/levels.h"

namespace quorble::bench {

struct DecisionCost {
  double nanos = 0;             // a decision, on average over the games' every call
  std::uint64_t decisions = 0;  // in the games recorded
};

// Whole headless games of the computer against itself at the level, each call its players got
// written down, then replayed through players seeded alike (the same moves, checked) until
// they have taken a second or so.
DecisionCost decisionCost(Level level, int games);

}  // namespace quorble::bench
