#include "games/game_entries.h"
#include "games/rally_parts.h"
#include "games/squash_rally.h"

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

}  // namespace quorble
