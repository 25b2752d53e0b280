#include "games/rally_parts.h"
#include "shell/program.h"

namespace quorble {

void enterSquash(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;

  // Pacing; F8 still quits on the level screen.
  setPacing(program);
  // From here on F8 abandons the game.
  c.armF8Trap([&program] { abandonGame(program); });
  c.setTextMode(40);
  c.clearScreen();

  // Caption.
  c.setColours(14, 0);
  c.moveCursor(9, 17, false);
  c.printText("SQUASH", noLineEnd);

  // Caption box.
  s.boxLeftCol = 14;
  s.boxRightCol = 26;
  s.boxTopRow = 8;
  s.boxBottomRow = 10;
  c.setColours(6, 0);
  drawCaptionBox(program);

  // Key help, the key letters in yellow.
  c.setColours(2, 0);
  c.moveCursor(13, 3);
  c.printText("Use", noLineEnd);
  c.setColours(14);
  c.printText(" U", noLineEnd);
  c.setColours(2);
  c.printText(" to move up and ", noLineEnd);
  c.setColours(14);
  c.printText("J", noLineEnd);
  c.setColours(2);
  c.printText(" to move down.", withLineEnd);
  c.moveCursor(14, 3);
  c.printText("Esc will exit the game.           ", withLineEnd);

  // Prompt and wait; any key starts the game.
  promptToStart(program);
  playSquashRally(program);
}

void drawSquashCourt(Program& program) {
  Console& c = program.console;
  const GameState& s = program.state;

  drawCourtStrips(c, 6);
  // The wall on the left, between the strips.
  for (int row = 2; row <= 21; ++row) {
    c.moveCursor(row, 1);
    c.printText(character(221), withLineEnd);
  }

  // Status line.
  c.setColours(2, 0);
  c.moveCursor(24, 2);
  c.printText("score:", noLineEnd);
  c.setColours(11);
  c.printNumber(s.squashScore, noLineEnd);
  c.setColours(2, 0);
  // The switch to 80 columns showed the cursor again.
  c.moveCursor(24, 62, false);
  c.printText("shots missed:", noLineEnd);
  c.setColours(11);
  c.printNumber(s.rightMisses, noLineEnd);
  c.setColours(2, 0);
  c.moveCursor(24, 30);
  c.printText("Press F8 to quit", noLineEnd);
}

}  // namespace quorble
