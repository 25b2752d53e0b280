#include "games/game_entries.h"
#include "games/intro_parts.h"
#include "games/squash_rally.h"

namespace quorble {

void enterSquash(Program& program) {
  Console& c = program.console;

  // Pacing; F8 still quits on the level screen.
  setPacing(program);
  // From here on F8 abandons the game.
  c.armF8Trap([&program] { abandonGame(program); });
  c.setTextMode(40);
  c.clearScreen();

  showCaption(program, Caption{.text = "SQUASH",
                               .colour = 14,
                               .column = 17,
                               .boxLeft = 14,
                               .boxRight = 26,
                               .boxColour = 6});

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
