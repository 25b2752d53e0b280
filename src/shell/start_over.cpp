#include "games/game_entries.h"
#include "shell/entry.h"

namespace quorble {

namespace {

// The menu's keys.
constexpr LetterKey tennisKey{'A'};
constexpr LetterKey squashKey{'B'};
constexpr LetterKey quitKey{'C'};

}  // namespace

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
    if (tennisKey.matches(s.promptKey)) return enterTennis(program);
    if (squashKey.matches(s.promptKey)) return enterSquash(program);
  }
}

}  // namespace quorble
