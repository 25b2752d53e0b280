#pragma once

#include <string_view>

#include "shell/program.h"

// What the two intro screens do alike: the pace of the game, the caption in its box, the
// prompt.
namespace quorble {

// Game entry, pacing: the level screen on a fast machine, else delayBase = speedCount.
void setPacing(Program& program);

// A game's caption on row 9 of the intro screen, and the caption box around it on rows 8 to
// 10. The cursor is hidden here, once for the whole intro screen.
struct Caption {
  std::string_view text;
  int colour;
  int column;
  int boxLeft;
  int boxRight;
  int boxColour;
};
void showCaption(Program& program, const Caption& caption);

// The intro screen's prompt on row 18 in yellow, then promptKey = the first key typed.
void promptToStart(Program& program);

}  // namespace quorble
