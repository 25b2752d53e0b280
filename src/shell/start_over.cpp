/*
 * Prepares the console, shows the title and waits at the menu until a key picks a game or quits;
 * other keys are ignored.
 */
#include "games/game_entries.h"
#include "shell/entry.h"

namespace quorble {

void startOver(Program& program) {
  Console& c = program.console;
  c.selectTextScreen();
  c.setTextMode(80);
  c.clearScreen();
  c.setKeyLine(false);
  c.enableF8Trap();
  c.armF8Trap([&program] { quitProgram(program); });
  showTitleScreen(program);
  runMainMenu(program);
}

void runMainMenu(Program& program) {
  GameState& s = program.state;
  for (;;) {
    s.promptKey = program.console.waitForKey();
    s.leftMisses = 0;
    s.rightMisses = 0;
    if (quitKey.matches(s.promptKey)) quitProgram(program);
    for (const GameEntry& game : games) {
      // Returning here ends the menu as well: once the game's enter returns, so does startOver.
      if (game.menuKey.matches(s.promptKey)) return game.enter(program);
    }
  }
}

}  // namespace quorble
