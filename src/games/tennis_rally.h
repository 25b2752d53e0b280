#pragma once

#include "console/key_value.h"
#include "games/levels.h"
#include "shell/program.h"

namespace quorble {

// The tennis game from its start key to its end: serves and frames until either player's
// 15th miss, then the winner's message and a key.
void playTennisRally(Program& program);

// The players' keys. P is the right player's up, so the pause is Space. Against the computer
// the one player at the keyboard has the cursor keys too.
inline constexpr LetterKey leftPlayerUp{'Q'};
inline constexpr LetterKey leftPlayerDown{'A'};
inline constexpr LetterKey rightPlayerUp{'P'};
inline constexpr LetterKey rightPlayerDown{'L'};

// A frame's delay in passes at a level, from its delayBase: the same rule at every level (at
// level 2, 3 x speedCount less 60).
constexpr float tennisFrameDelay(float delayBase, Level /*level*/) {
  return delayBase * 2.0f - 60.0f;
}

// Each paddle's lower row keeps within rows 3 to 21: the paddle goes right up to the strips.
inline constexpr float tennisPaddleTopRow = 3;
inline constexpr float tennisPaddleBottomRow = 21;

}  // namespace quorble
