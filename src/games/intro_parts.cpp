/*
 * Sets a game's pace and draws the caption and prompt of its intro screen, leaving the results in
 * the program's shared state.
 */
#include "games/intro_parts.h"

namespace quorble {

void setPacing(Program& program) {
  GameState& s = program.state;
  if (s.speedCount > 50) {
    selectLevel(program);
  } else {
    s.level = Level::oneSpeed;
    // The count is used unscaled here, where the levels multiply it by 1.1 to 2.0.
    s.delayBase = s.speedCount;
  }
}

void showCaption(Program& program, const Caption& caption) {
  Console& c = program.console;
  GameState& s = program.state;
  c.setColours(caption.colour, 0);
  c.moveCursor(9, caption.column, false);
  c.printText(caption.text, noLineEnd);
  // drawCaptionBox() is handed no edges, so they go into the state before the call.
  s.boxLeftCol = static_cast<float>(caption.boxLeft);
  s.boxRightCol = static_cast<float>(caption.boxRight);
  s.boxTopRow = 8;
  s.boxBottomRow = 10;
  c.setColours(caption.boxColour, 0);
  drawCaptionBox(program);
}

void promptToStart(Program& program) {
  Console& c = program.console;
  c.setColours(14);
  c.moveCursor(18, 4);
  c.printText("Press any key to start the game.", withLineEnd);
  // Any key starts the game; its value is not examined.
  program.state.promptKey = c.waitForKey();
}

}  // namespace quorble
