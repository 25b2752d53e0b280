#pragma once

#include "shell/program.h"

namespace quorble {

// The tennis game from its start key to its end: serves and frames until either player's
// 15th miss, then the winner's message and a key.
void playTennisRally(Program& program);

// A frame's delay in passes: delayBase times this, less that (at level 2, 3 x speedCount less
// 60).
inline constexpr float tennisFrameDelayPerBase = 2.0f;
inline constexpr float tennisFrameDelayLess = 60.0f;

// Each paddle's lower row keeps within rows 3 to 21: the paddle goes right up to the strips.
inline constexpr float tennisPaddleTopRow = 3;
inline constexpr float tennisPaddleBottomRow = 21;

}  // namespace quorble
