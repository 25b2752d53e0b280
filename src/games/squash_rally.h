#pragma once

#include "console/key_value.h"
#include "games/levels.h"
#include "shell/program.h"

namespace quorble {

// The squash game from its start key to its end: serves and frames until the 15th miss, then
// the game-over message and a key.
void playSquashRally(Program& program);

// The player's keys besides the cursor keys: up and down.
inline constexpr LetterKey squashUpKey{'U'};
inline constexpr LetterKey squashDownKey{'J'};

// A frame's delay in passes at a level, from its delayBase: the same rule at every level (at
// level 2, 2.25 x speedCount less 45).
constexpr float squashFrameDelay(float delayBase, Level /*level*/) {
  return delayBase * 1.5f - 45.0f;
}

}  // namespace quorble
